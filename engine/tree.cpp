/*
 * Links engine objects into owner and sibling lists, passes events down them and tears them down.
 * Only a list's head points at the owner, so attaching and unlinking must hand that pointer over.
 * Release clears the links but keeps the memory, so the final deletion has to gather the nodes
 * beforehand.
 */
#include "engine/tree.h"

#include <new>
#include <vector>

G_SharedPicture* G_SharedBitmap = nullptr;
G_SharedPicture* G_SharedJpeg = nullptr;
G_Engine* G_EngineRoot = nullptr;

CSICTL_Base::~CSICTL_Base() { CSICTL_Base::Destroy(false); }

void CSICTL_Base::Destroy(bool all) {
  if (first_child) {
    first_child->Destroy(true);
    first_child = nullptr;
  }
  if (all) {
    for (CSICTL_Base* s = next; s;) {
      // Destroy(false) clears s->next, so the successor is read first.
      CSICTL_Base* following = s->next;
      s->Destroy(false);
      s = following;
    }
    next = previous = nullptr;
  } else {
    CSICTL_Base* p = previous;
    CSICTL_Base* n = next;
    next = previous = nullptr;
    if (p) p->next = n;
    if (n) n->previous = p;
    // A set owner marks the list's head: the next sibling inherits it, or first_child becomes null
    // when none is left.
    if (owner) {
      if (n) n->owner = owner;
      owner->first_child = n;
    }
  }
  owner = nullptr;
}

void CSICTL_Base::Notify(int a, int b, bool flag) { NotifyChildren(a, b, flag); }

// The object must be unlinked already, since its old neighbours are not updated.
void CSICTL_Base::Attach(CSICTL_Base* object, CSICTL_Base* owner) {
  if (!owner) return;
  if (CSICTL_Base* f = owner->first_child) {
    f->owner = nullptr;
    f->previous = object;
    object->next = f;
  }
  owner->first_child = object;
  object->owner = owner;
}

void CSICTL_Base::NotifyChildren(int a, int b, bool flag) {
  for (CSICTL_Base* c = first_child; c; c = c->next) c->Notify(a, b, flag);
}

G_Engine::G_Engine() {
  G_SharedBitmap = new (std::nothrow) G_SharedPicture;
  G_SharedJpeg = new (std::nothrow) G_SharedPicture;
  if (!G_SharedBitmap || !G_SharedJpeg) valid = 0;
  if (G_SharedJpeg) G_SharedJpeg->bits_per_pixel = 24;
}

G_Engine::~G_Engine() { G_Engine::Destroy(false); }

void G_Engine::Destroy(bool all) {
  CSICTL_Base::Destroy(all);
  delete G_SharedJpeg;
  G_SharedJpeg = nullptr;
  delete G_SharedBitmap;
  G_SharedBitmap = nullptr;
}

namespace {

void collect(CSICTL_Base* node, std::vector<CSICTL_Base*>& out) {
  for (CSICTL_Base* c = node->first_child; c; c = c->next) {
    out.push_back(c);
    collect(c, out);
  }
}

}  // namespace

void G_DeleteEngineTree(G_Engine*& root) {
  if (!root) return;
  std::vector<CSICTL_Base*> nodes;
  // The walk needs the child links, which the delete below clears.
  collect(root, nodes);
  delete root;
  root = nullptr;
  // Every node is released and unlinked now; deleting it frees its memory only.
  for (CSICTL_Base* n : nodes) delete n;
}
