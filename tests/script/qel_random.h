// A seeded generator of valid Qel programs for the differential machine
// tests: module-level scalars and arrays of every width, functions with
// value, narrow and by-reference parameters, local scalars and arrays,
// nested counted loops with break and continue, if and else, forward
// gotos, a recursive function, float arithmetic, integer division that is
// by zero some of the time, casts that read and write single bytes and
// halves of wider variables, and calls of the test natives (one re-enters
// the machine, one writes script memory, one throws a text of its own).
//
// Every program ends: loops count a counter that nothing else writes up to
// a bound of at most 4, calls go only to functions generated earlier (their
// cost is summed and capped), and the recursion is bounded by a parameter
// that goes down by one to 0 (a deep one ends in a stack overflow).
// Every local variable is written, without calls, before anything else runs
// in its frame, so nothing a native sees or a result depends on dead stack
// bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qelgen {

// The natives a generated program calls, in table order, with their
// parameter-type texts.
struct NativeSig {
  const char* name;
  const char* par_types;
};
inline constexpr NativeSig kNatives[] = {
    {"nmix", "long long"},          // (a * 31) ^ b
    {"nnarrow", "byte int long"},   // a + 3 * b + 5 * c
    {"npoke", "long& long"},        // stores b where a points, returns the old value
    {"nreent", "long"},             // runs leaf(x) on the machine again
    {"nfail", "long"},              // throws its own text when x & 15 is 5
};
inline constexpr int N_MIX = 0, N_NARROW = 1, N_POKE = 2, N_REENT = 3, N_FAIL = 4;

enum class Ty { Long, Int, Byte, Tiny, Word, Float, Dword };

inline const char* ty_name(Ty t) {
  switch (t) {
    case Ty::Long: return "long";
    case Ty::Int: return "int";
    case Ty::Byte: return "byte";
    case Ty::Tiny: return "tiny";
    case Ty::Word: return "word";
    case Ty::Float: return "float";
    case Ty::Dword: return "dword";
  }
  return "long";
}

struct Var {
  std::string name;
  Ty ty;
  int len = 0;        // elements of an array (a power of two), 0 for a scalar
  bool ref = false;   // a by-reference parameter
  bool loop = false;  // a loop counter: never written but by its loop
  bool global = false;
  bool record = false;  // an array of the structure R { long a; int b; byte c; } (7 bytes)
};

struct Func {
  std::string name;
  std::vector<Var> params;
  long cost = 1;  // an upper bound of the statements one call runs
};

class Generator {
 public:
  explicit Generator(uint32_t seed) : state_(seed * 2654435761u + 0x9E3779B9u) {
    for (int i = 0; i < 4; ++i) next();
  }

  // The whole program; host-callable functions are "e0", "e1", "e2" (long p; long q).
  std::string program() {
    std::string out;
    globals(out);
    leaf(out);
    rec(out);
    const int n = 2 + pick(3);
    for (int i = 0; i < n; ++i) function(out, "f" + std::to_string(i), false);
    for (int i = 0; i < 3; ++i) function(out, "e" + std::to_string(i), true);
    return out;
  }

  uint32_t next() {  // xorshift32: the same numbers on every platform
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  int pick(int n) { return int(next() % uint32_t(n)); }
  bool chance(int percent) { return pick(100) < percent; }

 private:
  static constexpr long kBudget = 2500;

  struct Body {
    std::vector<Var> vars;
    std::vector<std::string> free_loops;
    long mult = 1;
    long cost = 0;
    int loop_depth = 0;
    size_t callable = 0;  // funcs_[0, callable) may be called
    bool natives = true;
    bool reenter = true;
    std::string out;
    int indent = 1;
  };

  uint32_t state_;
  std::vector<Var> globals_;
  std::vector<Func> funcs_;

  // ------------------------------------------------------------ declarations

  void globals(std::string& out) {
    globals_ = {
        {"g0", Ty::Long},       {"g1", Ty::Long},       {"g2", Ty::Long},     {"g3", Ty::Long},
        {"ga", Ty::Long, 8},    {"gb", Ty::Byte, 8},    {"gt", Ty::Tiny, 4},  {"gw", Ty::Word, 4},
        {"gi", Ty::Int, 4},     {"gs", Ty::Int},        {"gc", Ty::Byte},     {"gf", Ty::Float},
        {"gh", Ty::Float},      {"gu", Ty::Word},       {"gr", Ty::Long, 4},  {"gd", Ty::Dword},
    };
    for (Var& v : globals_) v.global = true;
    globals_[globals_.size() - 2].record = true;
    // Elements of 7 bytes are indexed with IDXN, members reached with ADDC.
    out += "struct R { long a; int b; byte c; }\n";
    out += "vars {";
    for (const Var& v : globals_) {
      out += std::string(" ") + (v.record ? "R" : ty_name(v.ty)) + " " + v.name;
      if (v.len) out += "[" + std::to_string(v.len) + "]";
      out += ";";
    }
    out += " }\n\n";
  }

  // leaf(long x): what nreent runs; no calls but of the plain natives.
  void leaf(std::string& out) {
    Body b;
    b.vars = globals_;
    b.vars.push_back({"x", Ty::Long});
    b.reenter = false;
    b.vars.push_back({"t0", Ty::Long});
    b.out += "  vars { long t0; }\n";
    line(b, "t0 := 0;");
    line(b, "t0 := " + expr(b, 2) + ";");
    for (int i = pick(3); i > 0; --i) statement(b, 1);
    line(b, "return " + expr(b, 2) + ";");
    out += "func leaf(long x) {\n" + b.out + "}\n\n";
    funcs_.push_back({"leaf", {{"x", Ty::Long}}, b.cost + 2});
    leaf_cost_ = b.cost + 2;
  }

  // rec(long n; long a; long &r): recursion that stops when n reaches 0.
  void rec(std::string& out) {
    Body b;
    b.vars = globals_;
    b.vars.push_back({"n", Ty::Long});
    b.vars.push_back({"a", Ty::Long});
    b.vars.push_back({"r", Ty::Long, 0, true});
    b.vars.push_back({"t0", Ty::Long});
    b.callable = 1;  // leaf
    b.out += "  vars { long t0; }\n";
    line(b, "t0 := 0;");
    line(b, "t0 := " + expr(b, 2) + ";");
    line(b, "if (n <+ 1) { r := r + t0; return t0 " + infix_plain() + " a; }");
    if (chance(50)) statement(b, 1);
    line(b, "t0 := t0 ^ rec(n - 1, a + " + expr(b, 1) + ", r);");
    if (chance(50)) statement(b, 1);
    line(b, "return t0;");
    out += "func rec(long n; long a; long &r) {\n" + b.out + "}\n\n";
    // Called with n of at most 7: eight levels.
    funcs_.push_back({"rec", {{"n", Ty::Long}, {"a", Ty::Long}, {"r", Ty::Long, 0, true}}, 8 * (b.cost + 4)});
  }

  void function(std::string& out, const std::string& name, bool entry) {
    Body b;
    b.vars = globals_;
    b.callable = funcs_.size();
    std::vector<Var> params;
    if (entry) {
      params = {{"p", Ty::Long}, {"q", Ty::Long}};
    } else {
      static const Ty kTypes[] = {Ty::Long, Ty::Long, Ty::Int, Ty::Byte, Ty::Tiny, Ty::Word, Ty::Float};
      for (int i = 0, n = 1 + pick(4); i < n; ++i) {
        Var v{"p" + std::to_string(i), kTypes[pick(7)]};
        if (chance(25)) {
          v.ref = true;
          v.ty = chance(70) ? Ty::Long : Ty::Int;
        }
        params.push_back(v);
      }
    }
    std::string head = "func " + name + "(";
    for (size_t i = 0; i < params.size(); ++i) {
      head += (i ? "; " : "") + std::string(ty_name(params[i].ty)) + (params[i].ref ? " &" : " ") +
              params[i].name;
      b.vars.push_back(params[i]);
    }
    head += ") {\n";

    // Locals: scalars, loop counters and some arrays, all written first.
    std::vector<Var> locals = {{"t0", Ty::Long}, {"t1", Ty::Long}, {"t2", Ty::Long}};
    if (chance(60)) locals.push_back({"la", Ty::Long, 4});
    if (chance(50)) locals.push_back({"lb", Ty::Byte, 4});
    if (chance(50)) locals.push_back({"li", Ty::Int, 2});
    if (chance(40)) locals.push_back({"lt", Ty::Tiny});
    if (chance(40)) locals.push_back({"lw", Ty::Word});
    if (chance(50)) locals.push_back({"lf", Ty::Float});
    b.out += "  vars {";
    for (const Var& v : locals) {
      b.out += std::string(" ") + ty_name(v.ty) + " " + v.name;
      if (v.len) b.out += "[" + std::to_string(v.len) + "]";
      b.out += ";";
    }
    b.out += " long i0, i1; }\n";
    const bool gotos = chance(40);
    if (gotos) b.out += "  labels { s0, s1; }\n";
    line(b, "i0 := 0;");  // the counters are in the frame too
    line(b, "i1 := 0;");
    for (const Var& v : locals) {
      if (v.len == 0) line(b, v.name + " := " + init_value(b, v) + ";");
      for (int k = 0; k < v.len; ++k)
        line(b, v.name + "[" + std::to_string(k) + "] := " + init_value(b, v) + ";");
      b.vars.push_back(v);
    }
    b.free_loops = {"i0", "i1"};

    // The statements, with up to two forward gotos over some of them.
    const int n = 2 + pick(4);
    std::vector<std::string> marks(size_t(n) + 1);
    std::vector<std::string> jumps(size_t(n) + 1);
    if (gotos) {
      for (int g = 0; g < 2; ++g) {
        const int from = pick(n);
        const int to = from + 1 + pick(n - from);
        const std::string label = "s" + std::to_string(g);
        jumps[size_t(from)] += "if (" + expr(b, 1) + ") goto " + label + "; ";
        marks[size_t(to)] += ":" + label + " ";
      }
    }
    for (int i = 0; i < n; ++i) {
      if (!jumps[size_t(i)].empty() || !marks[size_t(i)].empty())
        line(b, marks[size_t(i)] + jumps[size_t(i)] + ";");
      statement(b, 3);
    }
    line(b, marks[size_t(n)] + "return " + expr(b, 2) + ";");
    out += head + b.out + "}\n\n";
    if (!entry) funcs_.push_back({name, params, b.cost + 4});
  }

  // A first value without calls: a native called while a local is still
  // unwritten would see dead stack bytes in the frame.
  std::string init_value(Body& b, const Var& v) {
    const Var& w = b.vars[size_t(pick(int(b.vars.size())))];
    if (v.ty == Ty::Float) return chance(50) || w.len ? float_literal() : ".#(" + w.name + ")";
    if (chance(50)) return literal();
    return w.len ? w.name + "[" + std::to_string(pick(w.len)) + "]" + (w.record ? ".c" : "") : w.name;
  }

  // ------------------------------------------------------------ statements

  void line(Body& b, const std::string& text) {
    b.out += std::string(size_t(b.indent) * 2, ' ') + text + "\n";
    b.cost += b.mult;
  }

  void statement(Body& b, int depth) {
    const int r = pick(100);
    if (depth <= 0 || r < 35) return assignment(b);
    if (r < 50) return if_else(b, depth);
    if (r < 64 && b.loop_depth < 2 && !b.free_loops.empty()) return loop(b, depth);
    if (r < 72) return call_statement(b);
    if (r < 76) return line(b, "@ " + expr(b, 2) + ";");
    if (r < 80) {
      line(b, "{");
      ++b.indent;
      for (int i = 1 + pick(2); i > 0; --i) statement(b, depth - 1);
      --b.indent;
      return line(b, "}");
    }
    if (r < 88 && b.loop_depth > 0)
      return line(b, "if (" + expr(b, 2) + ") " + (chance(50) ? "break;" : "continue;"));
    if (r < 92) return line(b, "if (" + expr(b, 2) + ") return " + expr(b, 2) + ";");
    if (r < 97 && b.loop_depth > 0) return float_update(b);
    assignment(b);
  }

  // A float variable updated from itself in a loop: a running sum or
  // product, alone, as a pair of operations or through a temporary.
  void float_update(Body& b) {
    std::vector<const Var*> floats;
    for (const Var& v : b.vars)
      if (v.ty == Ty::Float && !v.len && !v.loop && !v.ref) floats.push_back(&v);
    if (floats.empty()) return assignment(b);
    const std::string x = floats[size_t(pick(int(floats.size())))]->name;
    const std::string y = floats[size_t(pick(int(floats.size())))]->name;
    static const char* kOps[] = {".+.", ".-.", ".*."};
    const std::string op1 = kOps[pick(3)], op2 = kOps[pick(3)];
    switch (pick(3)) {
      case 0: return line(b, x + " := " + x + " " + op1 + " " + float_operand(b, 1) + ";");
      case 1: return line(b, x + " := " + x + " " + op1 + " " + float_literal() + " " + op2 + " " + float_literal() + ";");
      default:
        return line(b, x + " := (" + x + " " + op1 + " " + float_literal() + ") " + op2 + " " + float_operand(b, 1) + " .-. " + y + ";");
    }
  }

  void assignment(Body& b) {
    std::string target = lvalue(b);
    if (target.empty()) target = "g0";
    line(b, target + " := " + expr(b, 2 + (chance(25) ? 1 : 0)) + ";");
  }

  // With an else, the first branch is braced: an if inside it would take
  // the else as its own (and a loop in that else, inside a loop of the
  // first branch, would count the same counter as that loop, for ever).
  void if_else(Body& b, int depth) {
    const bool with_else = chance(50);
    line(b, "if (" + condition(b) + ")" + (with_else ? " {" : ""));
    ++b.indent;
    statement(b, depth - 1);
    --b.indent;
    if (with_else) {
      line(b, "} else");
      ++b.indent;
      statement(b, depth - 1);
      --b.indent;
    }
  }

  std::string condition(Body& b) {
    static const char* kCompare[] = {"=", "<>", "<", ">", "<=", ">=", "<+", ">+", "<=+", ">=+"};
    switch (pick(4)) {
      case 0: return expr(b, 2);
      case 1:  // both, as -1 & -1: Qel has no && and ||, the comparisons give -1 or 0
        return "(" + expr(b, 1) + " " + kCompare[pick(10)] + " " + expr(b, 1) + ") & (" + expr(b, 1) +
               " " + kCompare[pick(10)] + " " + expr(b, 1) + ")";
      case 2:
        return "(" + expr(b, 1) + " " + kCompare[pick(10)] + " " + expr(b, 1) + ") | (" + expr(b, 1) +
               " " + kCompare[pick(10)] + " " + expr(b, 1) + ")";
      default: return expr(b, 2) + " " + kCompare[pick(10)] + " " + expr(b, 2);
    }
  }

  void loop(Body& b, int depth) {
    const std::string i = b.free_loops.back();
    b.free_loops.pop_back();
    const long trips = 4;
    b.mult *= trips + 1;
    std::string head;
    switch (pick(3)) {
      case 0: head = "for (" + i + " := 0; " + i + " < " + std::to_string(1 + pick(4)) + "; " + i + " := " + i + " + 1;)"; break;
      case 1: head = "for (" + i + " := " + std::to_string(1 + pick(4)) + "; " + i + " > 0; " + i + " := " + i + " - 1;)"; break;
      default:  // a bound that the body may change, cut to at most 3
        head = "for (" + i + " := 0; " + i + " <+ ((" + expr(b, 1) + ") & 3); " + i + " := " + i + " + 1;)";
    }
    b.vars.push_back({i, Ty::Long, 0, false, true});
    ++b.loop_depth;
    line(b, head);
    ++b.indent;
    if (chance(60)) {
      line(b, "{");
      ++b.indent;
      for (int k = 1 + pick(3); k > 0; --k) statement(b, depth - 1);
      --b.indent;
      line(b, "}");
    } else {
      statement(b, depth - 1);
    }
    --b.indent;
    --b.loop_depth;
    b.vars.pop_back();
    b.mult /= trips + 1;
    b.free_loops.push_back(i);
  }

  void call_statement(Body& b) {
    std::string call = chance(50) ? script_call(b) : native_call(b);
    if (call.empty()) call = native_call(b);
    line(b, call + ";");
  }

  // ------------------------------------------------------------ expressions

  std::string literal() {
    static const char* kSpecial[] = {"0", "1", "2", "7", "255", "256", "32767", "65535", "$7FFFFFFF",
                                     "$80000000", "$FFFFFFFF", "$FFFF8000", "$12345678", "100000"};
    if (chance(60)) return std::to_string(pick(20));
    return kSpecial[pick(14)];
  }
  std::string float_literal() {
    static const char* kFloats[] = {"0.5", "1.0", "1.5", "2.0", "3.25", "0.0", "100.0", "0.1", "1000000.0"};
    return kFloats[pick(9)];
  }

  // A variable of the body, or null; `write` skips the loop counters.
  const Var* any_var(Body& b, bool write) {
    for (int tries = 0; tries < 8; ++tries) {
      const Var& v = b.vars[size_t(pick(int(b.vars.size())))];
      if (write && v.loop) continue;
      return &v;
    }
    return nullptr;
  }

  // A scalar, or an element (a record's member: `member` a, b or c, or any).
  std::string element(Body& b, const Var& v, char member = 0) {
    if (!v.len) return v.name;
    std::string e = v.name + "[(" + expr(b, 1) + ") & " + std::to_string(v.len - 1) + "]";
    if (v.record) e += std::string(".") + (member ? member : "abc"[pick(3)]);
    return e;
  }

  // A long variable or element that is not a loop counter (for & and casts).
  std::string long_place(Body& b) {
    for (int tries = 0; tries < 8; ++tries) {
      const Var& v = b.vars[size_t(pick(int(b.vars.size())))];
      if (v.ty == Ty::Long && !v.loop && !v.ref) return element(b, v, 'a');
    }
    return "g1";
  }

  // A byte or half of a long read or written through a cast.
  std::string cast_place(Body& b) {
    static const Ty kTypes[] = {Ty::Byte, Ty::Tiny, Ty::Word, Ty::Int, Ty::Long};
    const Ty t = kTypes[pick(5)];
    const int size = t == Ty::Long ? 4 : t == Ty::Word || t == Ty::Int ? 2 : 1;
    const int off = pick(5 - size);
    std::string at = "&" + long_place(b);
    if (off) at += " + " + std::to_string(off);
    return std::string(ty_name(t)) + "&(" + at + ")";
  }

  std::string lvalue(Body& b) {
    if (chance(10)) return cast_place(b);
    const Var* v = any_var(b, true);
    if (!v) return "";
    return element(b, *v);
  }

  std::string operand(Body& b, int depth) {
    if (depth <= 0) {
      if (chance(40)) return literal();
      const Var* v = any_var(b, false);
      return v && !v->len ? v->name : literal();
    }
    const int r = pick(100);
    if (r < 14) return literal();
    if (r < 19) return float_literal();
    if (r < 44) {
      const Var* v = any_var(b, false);
      return v ? element(b, *v) : literal();
    }
    if (r < 49) return cast_place(b);
    if (r < 51) return "&" + long_place(b);
    if (r < 59) {
      std::string c = script_call(b);
      if (!c.empty()) return c;
    }
    if (r < 65) return native_call(b);
    if (r < 74) {
      static const char* kUnary[] = {"~", "!", "-", "-.", ".#", "#."};
      return std::string(kUnary[pick(6)]) + "(" + expr(b, depth - 1) + ")";
    }
    return "(" + expr(b, depth - 1) + ")";
  }

  std::string infix_plain() {
    static const char* kOps[] = {"+", "-", "*", "&", "|", "^", "<<", ">>", ">>>", "=", "<>", "<",
                                 ">", "<=", ">=", "<+", ">+", "<=+", ">=+", "@", "+", "-"};
    return kOps[pick(22)];
  }

  std::string expr(Body& b, int depth) {
    std::string e = operand(b, depth);
    for (int i = depth > 0 ? pick(3) : 0; i > 0; --i) {
      const int r = pick(100);
      if (r < 60) {
        e += " " + infix_plain() + " " + operand(b, depth - 1);
      } else if (r < 78) {
        static const char* kDiv[] = {"/", "%", "-/", "-%"};
        e += std::string(" ") + kDiv[pick(4)] + " " + divisor(b, depth - 1, false);
      } else {
        static const char* kFloat[] = {".+.", ".-.", ".*.", ".<.", ".>.", ".<=.", ".>=."};
        if (chance(75)) {
          e = "(.#(" + e + ")) " + kFloat[pick(7)] + " " + float_operand(b, depth - 1);
        } else {
          e = "(.#(" + e + ")) " + (chance(50) ? "./. " : ".%. ") + divisor(b, depth - 1, true);
        }
      }
    }
    return e;
  }

  std::string float_operand(Body& b, int depth) {
    if (chance(40)) return float_literal();
    return "(.#(" + operand(b, depth) + "))";
  }

  // Mostly a divisor that cannot be 0; sometimes one that often is.
  std::string divisor(Body& b, int depth, bool is_float) {
    std::string d;
    if (chance(97)) d = "((" + operand(b, depth) + ") | 1)";
    else if (chance(50)) d = "((" + operand(b, depth) + ") & 3)";
    else d = operand(b, depth);
    return is_float ? "(.#(" + d + "))" : d;
  }

  // ------------------------------------------------------------ calls

  // An argument for a parameter: a value, or a variable of its type for a reference.
  std::string argument(Body& b, const Var& p) {
    if (!p.ref) return p.ty == Ty::Float && chance(60) ? "(.#(" + expr(b, 1) + "))" : expr(b, 1);
    if (p.ty == Ty::Long) return long_place(b);
    for (int tries = 0; tries < 8; ++tries) {
      const Var& v = b.vars[size_t(pick(int(b.vars.size())))];
      if (v.ty == Ty::Int && !v.loop) return element(b, v);
      if (v.record) return element(b, v, 'b');
    }
    return "gs";
  }

  std::string script_call(Body& b) {
    if (b.callable == 0) return "";
    const Func& f = funcs_[size_t(pick(int(b.callable)))];
    if (f.name == "leaf" && !b.reenter) return "";
    if (b.cost + b.mult * f.cost > kBudget) return "";
    b.cost += b.mult * f.cost;
    std::string c = f.name + "(";
    if (f.name == "rec") {
      // Mostly a shallow recursion; now and then one that may overflow the stack.
      c += "(" + expr(b, 1) + ") & " + (chance(90) ? "7" : "255") + ", " + expr(b, 1) + ", " +
           long_place(b);
    } else {
      for (size_t i = 0; i < f.params.size(); ++i) c += (i ? ", " : "") + argument(b, f.params[i]);
    }
    return c + ")";
  }

  std::string native_call(Body& b) {
    int n = pick(5);
    if (n == N_REENT && (!b.reenter || b.cost + b.mult * 2 * leaf_cost_ > kBudget)) n = N_MIX;
    if (n == N_REENT) b.cost += b.mult * 2 * leaf_cost_;
    const NativeSig& s = kNatives[n];
    std::string c = std::string(s.name) + "(";
    switch (n) {
      case N_MIX: c += expr(b, 1) + ", " + expr(b, 1); break;
      case N_NARROW: c += expr(b, 1) + ", " + expr(b, 1) + ", " + expr(b, 1); break;
      case N_POKE: c += long_place(b) + ", " + expr(b, 1); break;
      default: c += expr(b, 1);
    }
    return c + ")";
  }

  long leaf_cost_ = 1;
};

}  // namespace qelgen
