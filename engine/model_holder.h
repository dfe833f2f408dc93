// The holder that hangs one G_Model into the engine's ownership tree.
#pragma once

#include "engine/model.h"
#include "engine/tree.h"

class CG_Model : public CSICTL_Base {
 public:
  G_Model* model;

  // Takes the model (null allowed: valid = 0, and the creator deletes the holder).
  explicit CG_Model(G_Model* held);
  ~CG_Model() override { CG_Model::Destroy(false); }
  // The base body, then frees the model's faces, frames and group masks,
  // zeroes its counts and size, and frees the model.
  void Destroy(bool all) override;
};
