/*
 * Ties a model's lifetime to its holder; a repeated Destroy frees nothing twice.
 */
#include "engine/model_holder.h"

CG_Model::CG_Model(G_Model* held) : model(held) { valid = held ? 1 : 0; }

void CG_Model::Destroy(bool all) {
  CSICTL_Base::Destroy(all);
  if (!model) return;
  G_Model::Free(model);
  delete model;
  model = nullptr;
}
