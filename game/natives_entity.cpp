// Entity and world set-up natives: class and state definition, world
// clearing and decorations, entities, AI-location slots, trails, effects and
// control words. Their workers belong to the entity, world and effect units;
// until those land each native throws "native '%s' is not built yet".

#include "game/native_wrappers.h"
#include "game/natives.h"

int32_t N_DefState_m(nw::D state, nw::D next, nw::I ticks, nw::D enter, nw::D stay, nw::D leave, nw::I frame) { N_NotBuilt(); }
int32_t N_DefStateEx_m(nw::D state, nw::D model, nw::D texture, nw::B row, nw::B column) { N_NotBuilt(); }
int32_t N_DefState_s(nw::D state, nw::D next, nw::I ticks, nw::D enter, nw::D stay, nw::D leave, nw::B row, nw::B column, nw::I alpha, nw::I s5) { N_NotBuilt(); }
int32_t N_DefStateEx_s(nw::D state, nw::D texture, nw::I s1, nw::I s2, nw::I s3, nw::I s4, nw::I s5) { N_NotBuilt(); }
int32_t N_DefState_b(nw::D state, nw::D next, nw::I ticks, nw::D enter, nw::D stay, nw::D leave, nw::B red, nw::B green, nw::B blue) { N_NotBuilt(); }
int32_t N_SetStateExtras(nw::D state, nw::W w, nw::L l) { N_NotBuilt(); }
int32_t N_DefClass(nw::D cls, nw::W flags, nw::I half_x, nw::I half_y, nw::I height, nw::D initial_state, nw::D init_func, nw::D exist_func, nw::D remove_func) { N_NotBuilt(); }
int32_t N_MI_InitWorld(nw::R<uint32_t> textures, nw::I count, nw::I texture_count) { N_NotBuilt(); }
int32_t N_MI_InitWorldSimple() { N_NotBuilt(); }
int32_t N_MI_AddDecoration(nw::D texture, nw::L x, nw::L y, nw::I angle, nw::I c1, nw::I c2, nw::I c3, nw::F half_x, nw::F half_y) { N_NotBuilt(); }
int32_t N_GPE_CreateEntity(nw::D variable) { N_NotBuilt(); }
int32_t N_GPE_CreateAvatarEntity(nw::D variable, nw::R<L_Player> player) { N_NotBuilt(); }
int32_t N_GPE_RemoveEntity(nw::R<E_Entity> e) { N_NotBuilt(); }
int32_t N_GPE_LocateEntity(nw::R<E_Entity> e, nw::F x, nw::F y, nw::F z) { N_NotBuilt(); }
int32_t N_GPE_AttachEntityTo(nw::R<E_Entity> child, nw::R<E_Entity> parent, nw::I node) { N_NotBuilt(); }
int32_t N_GPE_InitEntityClass(nw::R<E_Entity> e, nw::R<E_EntityClass> cls) { N_NotBuilt(); }
int32_t N_GPE_SetNextState(nw::R<E_Entity> e, nw::R<E_State> s) { N_NotBuilt(); }
int32_t N_GPE_SetNextStateI(nw::R<E_Entity> e, nw::R<E_State> s) { N_NotBuilt(); }
int32_t N_GPE_ChangeState(nw::R<E_Entity> e, nw::R<E_State> s) { N_NotBuilt(); }
int32_t N_GPE_GetTrail(nw::R<E_Entity> e, nw::D variable) { N_NotBuilt(); }
int32_t N_GPE_ReleaseTrail(nw::R<E_Entity> e) { N_NotBuilt(); }
int32_t N_GPE_GetAndInitTrail(nw::R<E_Entity> e, nw::D variable) { N_NotBuilt(); }
int32_t N_GPT_AddTrailSeg(nw::R<G1_Trail> trail, nw::R<G1_TrailSeg> seg) { N_NotBuilt(); }
int32_t N_GPP_SpawnParticles(nw::R<G1_SpawnParticleInfo> info, nw::I min, nw::I max) { N_NotBuilt(); }
int32_t N_GPB_SpawnBlood(nw::F x, nw::F y, nw::B b1, nw::B b2, nw::B b3, nw::B b4) { N_NotBuilt(); }
int32_t N_GPE_CheckControls(nw::R<E_Entity> e, nw::W mask) { N_NotBuilt(); }
int32_t N_GPE_CheckXControls(nw::R<E_Entity> e, nw::W mask) { N_NotBuilt(); }
