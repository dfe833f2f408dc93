/*
 * Brings the game's scripts from source to a checked, bound state, with GP_LoadGameLogic running
 * the stages in order. It allocates the pools, compiles the scripts, runs their constructor,
 * copies named script constants into engine variables, and then checks the functions that
 * handlers, classes and states refer to. Each stage relies on the one before, and the first
 * failure writes a console line and ends the load with false. Compiler and script errors arrive as
 * thrown texts and are turned into return values here.
 */
#include "game/game_logic.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <array>
#include <cstring>

#include "game/entity_tables.h"
#include "game/natives.h"
#include "game/pools.h"
#include "game/resource_load.h"
#include "game/resource_sets.h"
#include "game/world.h"
#include "platform/paths.h"
#include "script/amx.h"
#include "script/space.h"
#include "script/tables.h"

using namespace script;

// Handlers are indices into the function table; -1 means the scripts define none, and
// check_handlers accepts that.
int32_t GAME_PRE_INIT_HANDLER = -1;
int32_t GAME_INIT_HANDLER = -1;
int32_t GAME_OVER_HANDLER = -1;
int32_t GAME_LOOP_HANDLER = -1;
int32_t GAME_GLOBAL_LOOP_HANDLER = -1;
int32_t GAME_LOCAL_LOOP_HANDLER = -1;
int32_t GAME_AI_HANDLER = -1;
// These are other names for fields of G1_World, so binding a constant to them changes the world
// directly.
int32_t& MAPDIM_X = G1_World.map_dim_x;
int32_t& MAPDIM_Y = G1_World.map_dim_y;
int32_t& MAPCELL_SIZE = G1_World.map_cell_size;

namespace {

constexpr std::array<int32_t, CTRL_SLOT_COUNT> kDefaultKeys = {38, 40, 37, 39, 90, 88, 16, 27, 32,
                                                               -1, -1, -1, -1, -1, -1, -1, -1};

}  // namespace

std::array<int32_t, CTRL_SLOT_COUNT> GP_ControlKeys = kDefaultKeys;

uint32_t& G1_FloorTexture = G1_World.floor_texture;
uint32_t& G1_OuterFloorTexture = G1_World.outer_floor_texture;
uint32_t& G1_ShadowTexture = G1_World.shadow_texture;

void GI_InitTextures(uint32_t floor, uint32_t outer_floor, uint32_t shadow) {
  G1_FloorTexture = floor;
  G1_OuterFloorTexture = outer_floor;
  G1_ShadowTexture = shadow;
}

// Sets the values that stand for every constant the scripts leave out, since bind_constants writes
// only those it finds. The floor and shadow textures are not touched.
void GP_ResetBindings() {
  GAME_PRE_INIT_HANDLER = GAME_INIT_HANDLER = GAME_OVER_HANDLER = GAME_LOOP_HANDLER = -1;
  GAME_GLOBAL_LOOP_HANDLER = GAME_LOCAL_LOOP_HANDLER = GAME_AI_HANDLER = -1;
  MAPDIM_X = 80;
  MAPDIM_Y = 20;
  MAPCELL_SIZE = 84;
  GP_ControlKeys = kDefaultKeys;
}

namespace {

// ------------------------------------------------------------ console

// A formatted console line holds at most 127 characters.
constexpr size_t kLineSize = 128;

template <class... A>
void console_addf(const char* format, A... args) {
  RS_ConsoleLine(false, kLineSize, format, args...);
}
template <class... A>
void console_replacef(const char* format, A... args) {
  RS_ConsoleLine(true, kLineSize, format, args...);
}
// Passes the line as an argument, not as the format, so a percent sign in it is printed as it is.
void console_add(const char* line) { console_addf("%s", line); }

// Adds the line and gives the start-up's failure result.
bool fail(const char* line) {
  console_addf("%s", line);
  return false;
}

// ------------------------------------------------------------ pools

template <class P>
bool AllocDataMemory(arrList<P>& pool, const char* name, int32_t count) {
  // Announced before the attempt; the outcome is then written with the replacing form, so one line
  // shows both.
  console_addf("Allocating data memory (%s)...", name);
  if (!pool.Allocate(count)) {
    console_replacef("Allocating data memory (%s)... failed", name);
    return false;
  }
  console_replacef("Allocating data memory (%s)... done", name);
  return true;
}

bool allocate_pools() {
  // The chain stops at the first pool that fails, and the later ones are not tried.
  return AllocDataMemory(G1_GraphicPool, "G1_Graphics", G1_GRAPHIC_CAPACITY) &&
         AllocDataMemory(G1_TrailPool, "G1_Trails", G1_TRAIL_CAPACITY) &&
         AllocDataMemory(G1_BloodPool, "G1_Blood", G1_BLOOD_CAPACITY) &&
         AllocDataMemory(G1_ParticlePool, "G1_Particles", G1_PARTICLE_CAPACITY) &&
         AllocDataMemory(G1_DecorationPool, "G1_Decorations", G1_DECORATION_CAPACITY) &&
         AllocDataMemory(E_EntityPool, "E_Entities", E_ENTITY_CAPACITY) &&
         AllocDataMemory(E_LocationPool, "E_Locations", E_LOCATION_CAPACITY);
}

// ------------------------------------------------------------ compiling

// Holds the directory the start-up began in and returns to it on every path
// out of the compile block.
class WorkingDirGuard {
 public:
  // An open descriptor leads back to the directory itself, whatever path was used to enter
  // another.
  WorkingDirGuard() : fd_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~WorkingDirGuard() {
    if (fd_ >= 0) {
      // Only needed when enter succeeded and leave did not run or failed; after a good leave,
      // entered_ is false.
      if (entered_) (void)::fchdir(fd_);
      ::close(fd_);
    }
  }
  bool enter(const char* dir) {
    if (::chdir(pf_resolve_path(dir).c_str()) != 0) return false;
    entered_ = true;
    return true;
  }
  // Back to the start directory; false when that fails.
  bool leave() {
    // Without a descriptor the parent directory is used instead. On failure entered_ stays set, so
    // the destructor tries again when it has a descriptor.
    bool ok = fd_ >= 0 ? ::fchdir(fd_) == 0 : ::chdir("..") == 0;
    if (ok) entered_ = false;
    return ok;
  }

 private:
  int fd_;
  bool entered_ = false;
};

// The compile block; null on success, else the failure text.
const char* compile_scripts() {
  WorkingDirGuard dir;
  if (!dir.enter("scripts")) return "'SCRIPTS' dir not found";
  char name[] = "base.qel";
  try {
    // The compiler is reset before the file is compiled into the Code region.
    QC_Reset();
    QC_CompileFile(name, ScriptSpace::get().base(Region::Code), int32_t(CODE_BUFFER_SIZE));
  } catch (const char* text) {
    // The thrown pointer itself is handed on, not a copy, so a thrown text must outlive the throw,
    // as a string literal does. The guard's destructor runs on this return as well.
    return text;
  }
  if (!dir.leave()) return "Cannot chdir back to '..'";
  return nullptr;
}

// ------------------------------------------------------------ constants

bool find_constant(const char* name, int32_t& out) {
  int i = QC_FindConstant(name);
  // On a miss the output is left alone, which is how unbound variables keep their defaults.
  if (i < 0) return false;
  out = constant_table[i].value;
  return true;
}

int32_t clamp_to(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

void bind_constants() {
  struct Binding {
    const char* name;
    int32_t* var;
  };
  const Binding bindings[] = {
      {"GAME_PRE_INIT_HANDLER", &GAME_PRE_INIT_HANDLER},
      {"GAME_INIT_HANDLER", &GAME_INIT_HANDLER},
      {"GAME_OVER_HANDLER", &GAME_OVER_HANDLER},
      {"GAME_LOOP_HANDLER", &GAME_LOOP_HANDLER},
      {"GAME_GLOBAL_LOOP_HANDLER", &GAME_GLOBAL_LOOP_HANDLER},
      {"GAME_LOCAL_LOOP_HANDLER", &GAME_LOCAL_LOOP_HANDLER},
      {"GAME_AI_HANDLER", &GAME_AI_HANDLER},
      {"MAPDIM_X", &MAPDIM_X},
      {"MAPDIM_Y", &MAPDIM_Y},
      {"MAPCELL_SIZE", &MAPCELL_SIZE},
      {"CTRL_LEFT", &GP_ControlKeys[CTRL_SLOT_LEFT]},
      {"CTRL_RIGHT", &GP_ControlKeys[CTRL_SLOT_RIGHT]},
      {"CTRL_UP", &GP_ControlKeys[CTRL_SLOT_UP]},
      {"CTRL_DOWN", &GP_ControlKeys[CTRL_SLOT_DOWN]},
      {"CTRL_FIRE", &GP_ControlKeys[CTRL_SLOT_FIRE]},
      {"CTRL_BLOCK", &GP_ControlKeys[CTRL_SLOT_BLOCK]},
      {"CTRL_STRAFE", &GP_ControlKeys[CTRL_SLOT_STRAFE]},
      {"CTRL_CUSTOM", &GP_ControlKeys[CTRL_SLOT_CUSTOM]},
      {"CTRL_CUSTOM1", &GP_ControlKeys[CTRL_SLOT_CUSTOM1 + 0]},
      {"CTRL_CUSTOM2", &GP_ControlKeys[CTRL_SLOT_CUSTOM1 + 1]},
      {"CTRL_CUSTOM3", &GP_ControlKeys[CTRL_SLOT_CUSTOM1 + 2]},
      {"CTRL_CUSTOM4", &GP_ControlKeys[CTRL_SLOT_CUSTOM1 + 3]},
      {"CTRL_CUSTOM5", &GP_ControlKeys[CTRL_SLOT_CUSTOM1 + 4]},
      {"CTRL_CUSTOM6", &GP_ControlKeys[CTRL_SLOT_CUSTOM1 + 5]},
      {"CTRL_CUSTOM7", &GP_ControlKeys[CTRL_SLOT_CUSTOM1 + 6]},
      {"CTRL_CUSTOM8", &GP_ControlKeys[CTRL_SLOT_CUSTOM1 + 7]},
  };
  // The result is ignored on purpose, as all of these constants are optional. A misspelt name in a
  // script therefore goes unnoticed and leaves the default in force.
  for (const Binding& b : bindings) find_constant(b.name, *b.var);
  // Applied after binding, so script values are held in range too: a width of 200 becomes 128, and
  // 0 becomes 1.
  MAPDIM_X = clamp_to(MAPDIM_X, 1, 128);
  MAPDIM_Y = clamp_to(MAPDIM_Y, 1, 128);
  // The cell size has only a lower bound.
  if (MAPCELL_SIZE < 1) MAPCELL_SIZE = 1;
}

// ------------------------------------------------------------ final checks

bool is_function(int32_t index) { return index >= 0 && index < func_count; }

// A function index passes when it names a function of the table whose
// parameters are `params`; an index outside the table never passes.
bool signature_ok(int32_t index, const char* params) {
  // The range test comes first and short-circuits, so QC_CheckSignature is not asked about an
  // index outside the table.
  return is_function(index) && QC_CheckSignature(index, params);
}

bool check_bodies() {
  ScriptSpace& space = ScriptSpace::get();
  for (int32_t i = 0; i < func_count; ++i) {
    // The slot is an address in script space, and -1 stored there marks a function without a body.
    // The whole table is checked, so even an unused declaration without a body fails the load.
    if (space.load<int32_t>(func_table[i].entry_slot) == -1) {
      console_addf("Error: function '%s' declared but not implemented", func_table[i].name);
      return false;
    }
  }
  return true;
}

bool check_handlers() {
  struct Handler {
    const int32_t* var;
    const char* params;
    const char* line;
  };
  // Each row pairs a variable with the parameter list its function must have. A new handler needs
  // a row here as well as one in bind_constants, or its signature goes unchecked.
  const Handler handlers[] = {
      {&GAME_PRE_INIT_HANDLER, "int",
       "Error: GAME_PRE_INIT_HANDLER, if exists, must have one int parameter"},
      {&GAME_INIT_HANDLER, "int", "Error: GAME_INIT_HANDLER, if exists, must have one int parameter"},
      {&GAME_OVER_HANDLER, "int", "Error: GAME_OVER_HANDLER, if exists, must have one int parameter"},
      {&GAME_LOOP_HANDLER, "L_Player&",
       "Error: GAME_LOOP_HANDLER, if exists, must have one L_Player& parameter"},
      {&GAME_LOCAL_LOOP_HANDLER, "L_Player&",
       "Error: GAME_LOCAL_LOOP_HANDLER, if exists, must have one L_Player& parameter"},
      {&GAME_GLOBAL_LOOP_HANDLER, "",
       "Error: GAME_GLOBAL_LOOP_HANDLER, if exists, must have no parameters"},
      {&GAME_AI_HANDLER, "E_Entity&",
       "Error: GAME_AI_HANDLER, if exists, must have one E_Entity& parameter"},
  };
  // Only -1 counts as absent; another index outside the table, such as -2, fails with the
  // handler's line.
  for (const Handler& h : handlers)
    if (*h.var != -1 && !signature_ok(*h.var, h.params)) return fail(h.line);
  return true;
}

// The name of a function index for a failure line; an index outside the
// table is shown as a number.
const char* function_name(int32_t index, char (&buf)[16]) {
  // The result may point into buf, so the buffer has to live until the line is printed.
  if (is_function(index)) return func_table[index].name;
  // The longest case, #-2147483648, takes 12 characters and the final zero, so 16 are enough.
  std::snprintf(buf, sizeof buf, "#%d", index);
  return buf;
}

// The format must hold exactly one %s, which receives the function's name or its number.
bool check_function(int32_t index, const char* params, const char* format) {
  if (index == -1 || signature_ok(index, params)) return true;
  char buf[16];
  console_addf(format, function_name(index, buf));
  return false;
}

bool check_classes() {
  // Covers only the records in use. It has to follow the constructor, because scripts fill the
  // records by calling natives as they run.
  for (int32_t i = 0; i < E_ClassCount; ++i) {
    E_EntityClass c = E_ClassTable[i];
    // The tests short-circuit, so a bad class prints one line, for its first wrong function in the
    // order init, remove, exist.
    if (!check_function(c.InitFunc, "E_Entity&",
                        "Classes check - bad func '%s': InitFunc must have one E_Entity& parameter") ||
        !check_function(c.RemoveFunc, "E_Entity&",
                        "Classes check - bad func '%s': RemoveFunc must have one E_Entity& parameter") ||
        !check_function(c.ExistFunc, "E_Entity&",
                        "Classes check - bad func '%s': ExistFunc must have one E_Entity& parameter"))
      return false;
  }
  return true;
}

bool check_states() {
  for (int32_t i = 0; i < E_StateCount; ++i) {
    E_State s = E_StateTable[i];
    // Two parameters are required because E_SetState calls the enter and leave functions with two
    // handles, the entity's and the new state's.
    if (!check_function(s.EnterFunc, "E_Entity& E_State&",
                        "States check - bad func '%s': EnterFunc must have (E_Entity&; E_State&) parameters") ||
        !check_function(s.StayFunc, "E_Entity& E_State&",
                        "States check - bad func '%s': StayFunc must have (E_Entity&; E_State&) parameters") ||
        !check_function(s.LeaveFunc, "E_Entity& E_State&",
                        "States check - bad func '%s': LeaveFunc must have (E_Entity&; E_State&) parameters"))
      return false;
  }
  return true;
}

// ------------------------------------------------------------ the machine

// Points MainScript at the compiled code.
void set_code_range() {
  // Depends on code_size, so it must run after compiling and before the constructor is executed.
  uint32_t code = ScriptSpace::get().base(Region::Code);
  MainScript.min_code = code;
  MainScript.max_code = code + uint32_t(code_size) + 4;
}

// Runs the constructor on MainScript; null, or the text the run threw.
const char* run_constructor(int32_t index) {
  // Starts with an empty stack: both the stack and frame pointers are set to its base.
  MainScript.SP = MainScript.FP = MainScript.stack_base;
  try {
    // Runtime errors are thrown as texts, which the catch turns into the return value.
    MainScript.execute(index);
  } catch (const char* text) {
    return text;
  }
  return nullptr;
}

}  // namespace

bool GP_LoadGameLogic() {
  if (!allocate_pools()) return false;
  // Needs the allocated pools, so it comes after the check above.
  Pools_WriteSelfPointers();

  console_add("Compiling game logic scripts...");
  console_add("----------------");
  RS_Install();
  // On failure the compiler's current file and line are still in its globals and give the place of
  // the error.
  if (const char* text = compile_scripts()) {
    console_add("----------------");
    console_addf("Compile-time error at file '%s', line %d:", compile_file, compile_line);
    return fail(text);
  }
  set_code_range();

  console_add("----------------");
  console_add("Executing GEN_INIT_CONSTRUCTOR...");
  int32_t ctor;
  // Unlike the constants in bind_constants this one is required, and ctor is read only after it
  // has been found.
  if (!find_constant("GEN_INIT_CONSTRUCTOR", ctor))
    return fail("Error: GEN_INIT_CONSTRUCTOR constant not defined");
  // The constructor is checked on its own here because it runs before the final checks.
  if (!signature_ok(ctor, "")) return fail("Error: constructor function must have no parameters");
  if (const char* text = run_constructor(ctor)) {
    console_add("Runtime error:");
    return fail(text);
  }

  // Must come before check_handlers, which would otherwise see handlers still at -1 and accept
  // them unchecked. Coming after the constructor, a bound constant also replaces what the
  // constructor left in its variable.
  bind_constants();
  console_add("Performing final checks...");
  if (!check_bodies()) return false;
  // The handles are set through GI_InitTextures, and 0 means not set. The shadow texture is not
  // required.
  if (!G1_FloorTexture || !G1_OuterFloorTexture) return fail("Error: engine floor textures not set");
  return check_handlers() && check_classes() && check_states();
}
