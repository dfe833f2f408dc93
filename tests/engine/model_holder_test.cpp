/*
 * Checks that a model holder reports whether it has a model, and that destroying a tree root
 * empties the holders attached to it.
 */
#include "engine/model_holder.h"

#include <gtest/gtest.h>

#include "common/model_bytes.h"

using namespace model_bytes;

namespace {

TEST(CG_Model, ValidFlagFollowsTheModel) {
  CG_Model empty(nullptr);
  EXPECT_EQ(empty.valid, 0);
  empty.Destroy(false);  // nothing to release
  CG_Model held(new G_Model);
  EXPECT_EQ(held.valid, 1);
  EXPECT_EQ(held.first_child, nullptr);
  EXPECT_EQ(held.owner, nullptr);
}

TEST(CG_Model, ReleasedWithItsOwner) {
  G_Engine root;
  G_Model* m = new G_Model;
  ASSERT_TRUE(G_Model::LoadPlainBytes(
      m, plain_file(3, {{0, 1, 2, {0, 0, 0, 0, 0, 0}, 0}}, {{{{0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}}}}),
      128, 256, 1.0f));
  // The holders come from new and are deleted by hand at the end, since root.Destroy(false)
  // empties them but leaves the objects themselves alive.
  auto* a = new CG_Model(m);
  auto* b = new CG_Model(new G_Model);
  CSICTL_Base::Attach(a, &root);
  CSICTL_Base::Attach(b, &root);
  root.Destroy(false);
  EXPECT_EQ(a->model, nullptr);
  EXPECT_EQ(b->model, nullptr);
  EXPECT_EQ(root.first_child, nullptr);
  a->Destroy(false);  // a second release does nothing
  delete a;
  delete b;
}

}  // namespace
