#include "engine/tree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// What the tree did, in order: "release X" when a node released its resource,
// "notify X" when it got an event.
std::vector<std::string> g_log;

struct TestResource {
  std::string name;
};

// A holder like the engine's: owns one resource, valid = 0 around null.
class TestHolder : public CSICTL_Base {
 public:
  TestResource* resource;
  explicit TestHolder(TestResource* r) : resource(r) {
    if (!resource) valid = 0;
  }
  ~TestHolder() override { TestHolder::Destroy(false); }
  void Destroy(bool all) override {
    CSICTL_Base::Destroy(all);
    if (!resource) return;
    g_log.push_back("release " + resource->name);
    delete resource;
    resource = nullptr;
  }
  void Notify(int a, int b, bool flag) override {
    g_log.push_back("notify " + (resource ? resource->name : std::string("?")) + " " +
                    std::to_string(a) + "," + std::to_string(b) + "," + (flag ? "1" : "0"));
    CSICTL_Base::Notify(a, b, flag);
  }
};

class TreeTest : public ::testing::Test {
 protected:
  void SetUp() override { g_log.clear(); }
  TestHolder* make(const char* name, CSICTL_Base* owner) {
    auto h = std::make_unique<TestHolder>(new TestResource{name});
    CSICTL_Base::Attach(h.get(), owner);
    TestHolder* raw = h.get();
    holders_.push_back(std::move(h));
    return raw;
  }
  std::vector<std::unique_ptr<TestHolder>> holders_;  // deleted at the end, like the program never does
};

// Names of a child list, first child first; checks the links on the way.
std::vector<std::string> children(CSICTL_Base* owner) {
  std::vector<std::string> out;
  CSICTL_Base* prev = nullptr;
  for (CSICTL_Base* c = owner->first_child; c; prev = c, c = c->next) {
    EXPECT_EQ(c->previous, prev);
    EXPECT_EQ(c->owner, prev ? nullptr : owner) << "only the first node holds the owner";
    out.push_back(static_cast<TestHolder*>(c)->resource->name);
  }
  return out;
}

using Names = std::vector<std::string>;

TEST_F(TreeTest, AttachGivesNewestFirstWithTheOwnerOnTheHeadOnly) {
  TestHolder* root = make("root", nullptr);
  make("A", root);
  make("B", root);
  make("C", root);
  EXPECT_EQ(children(root), (Names{"C", "B", "A"}));
  CSICTL_Base::Attach(make("orphan", nullptr), nullptr);  // null owner: nothing
  EXPECT_EQ(children(root), (Names{"C", "B", "A"}));
}

TEST_F(TreeTest, DestroyFalseUnlinksFromEveryPosition) {
  struct Case {
    const char* victim;
    Names left;
  };
  const Case cases[] = {
      {"B", {"C", "A"}},  // middle: neighbours relinked
      {"C", {"B", "A"}},  // first: owner pointer passes to the second
      {"A", {"C", "B"}},  // last
  };
  for (const Case& c : cases) {
    TestHolder* root = make("root", nullptr);
    TestHolder* a = make("A", root);
    TestHolder* b = make("B", root);
    TestHolder* cc = make("C", root);
    TestHolder* victim = std::string(c.victim) == "A" ? a : std::string(c.victim) == "B" ? b : cc;
    g_log.clear();
    victim->Destroy(false);
    EXPECT_EQ(children(root), c.left) << c.victim;
    EXPECT_EQ(g_log, (Names{std::string("release ") + c.victim}));
    EXPECT_EQ(victim->next, nullptr);
    EXPECT_EQ(victim->previous, nullptr);
    EXPECT_EQ(victim->owner, nullptr);
  }
  TestHolder* root = make("root", nullptr);
  TestHolder* only = make("only", root);
  only->Destroy(false);
  EXPECT_EQ(root->first_child, nullptr);
}

TEST_F(TreeTest, TeardownReleasesGrandchildrenFirstThenSiblingsOldestLast) {
  TestHolder* root = make("root", nullptr);
  TestHolder* a = make("A", root);
  make("a1", a);
  make("a2", a);
  TestHolder* b = make("B", root);
  make("b1", b);
  make("C", root);
  g_log.clear();
  root->Destroy(false);
  // The root's first child C gets Destroy(true): its children (none), then the
  // following siblings B (b1 first) and A (its first child a2 gets
  // Destroy(true): sibling a1 goes before a2), then C itself.
  EXPECT_EQ(g_log, (Names{"release b1", "release B", "release a1", "release a2", "release A",
                          "release C", "release root"}));
  EXPECT_EQ(root->first_child, nullptr);
  for (auto& h : holders_) {
    EXPECT_EQ(h->resource, nullptr);
    EXPECT_EQ(h->first_child, nullptr);
  }
}

TEST_F(TreeTest, DestroyAllReleasesTheFollowingSiblingsBeforeItsOwn) {
  TestHolder* root = make("root", nullptr);
  make("A", root);
  make("B", root);
  TestHolder* c = make("C", root);
  g_log.clear();
  c->Destroy(true);
  EXPECT_EQ(g_log, (Names{"release B", "release A", "release C"}));
  EXPECT_EQ(c->next, nullptr);
  EXPECT_EQ(c->previous, nullptr);
  EXPECT_EQ(c->owner, nullptr);
  g_log.clear();
  c->Destroy(false);  // a second release does nothing more
  EXPECT_TRUE(g_log.empty());
}

TEST_F(TreeTest, DeletingAHolderUnlinksAndReleasesIt) {
  TestHolder* root = make("root", nullptr);
  make("A", root);
  auto b = new TestHolder(new TestResource{"B"});
  CSICTL_Base::Attach(b, root);
  make("C", root);
  make("b1", b);
  g_log.clear();
  delete b;
  EXPECT_EQ(g_log, (Names{"release b1", "release B"}));
  EXPECT_EQ(children(root), (Names{"C", "A"}));
}

TEST_F(TreeTest, HolderValidFlag) {
  struct Case {
    bool with_object;
    std::uint8_t valid;
  };
  for (Case c : {Case{true, 1}, Case{false, 0}}) {
    auto* h = new TestHolder(c.with_object ? new TestResource{"x"} : nullptr);
    EXPECT_EQ(h->valid, c.valid);
    EXPECT_EQ(h->next, nullptr);
    EXPECT_EQ(h->previous, nullptr);
    EXPECT_EQ(h->owner, nullptr);
    EXPECT_EQ(h->first_child, nullptr);
    if (!h->valid) h->Destroy(false);  // as creators do: nothing to release
    delete h;
  }
  EXPECT_EQ(g_log, (Names{"release x"}));
}

TEST_F(TreeTest, NotifyReachesEveryNodeBelowTheSenderOnce) {
  TestHolder* root = make("root", nullptr);
  TestHolder* a = make("A", root);
  make("a1", a);
  TestHolder* b = make("B", root);
  make("b1", b);
  make("b2", b);
  g_log.clear();
  root->NotifyChildren(3, -4, true);
  EXPECT_EQ(g_log, (Names{"notify B 3,-4,1", "notify b2 3,-4,1", "notify b1 3,-4,1",
                          "notify A 3,-4,1", "notify a1 3,-4,1"}));
}

TEST(EngineRoot, OwnsTheSharedPicturesAndReleasesItsHolders) {
  g_log.clear();
  {
    auto* engine = new G_Engine;
    EXPECT_EQ(engine->valid, 1);
    ASSERT_NE(G_SharedBitmap, nullptr);
    ASSERT_NE(G_SharedJpeg, nullptr);
    EXPECT_EQ(G_SharedJpeg->bits_per_pixel, 24);
    auto font_texture = std::make_unique<TestHolder>(new TestResource{"font texture"});
    auto font = std::make_unique<TestHolder>(new TestResource{"font"});
    auto loading = std::make_unique<TestHolder>(new TestResource{"loading"});
    CSICTL_Base::Attach(font_texture.get(), engine);
    CSICTL_Base::Attach(font.get(), font_texture.get());
    CSICTL_Base::Attach(loading.get(), engine);
    loading->Destroy(false);  // the start-up's early release
    g_log.clear();
    delete engine;
    EXPECT_EQ(g_log, (Names{"release font", "release font texture"}));
  }
  EXPECT_EQ(G_SharedBitmap, nullptr);
  EXPECT_EQ(G_SharedJpeg, nullptr);
}

// At program end the root goes with everything below it: released in the
// tree's order first, then freed (the sanitizer build's leak check sees any
// node left behind).
TEST(EngineRoot, DeleteEngineTreeReleasesInTreeOrderThenFreesEveryNode) {
  g_log.clear();
  G_Engine* engine = new G_Engine;
  auto* a = new TestHolder(new TestResource{"A"});
  CSICTL_Base::Attach(a, engine);
  CSICTL_Base::Attach(new TestHolder(new TestResource{"a1"}), a);
  CSICTL_Base::Attach(new TestHolder(new TestResource{"B"}), engine);
  G_DeleteEngineTree(engine);
  EXPECT_EQ(engine, nullptr);
  EXPECT_EQ(g_log, (Names{"release a1", "release A", "release B"}));
  EXPECT_EQ(G_SharedJpeg, nullptr);
  G_DeleteEngineTree(engine);  // a second call finds nothing to do
}

}  // namespace
