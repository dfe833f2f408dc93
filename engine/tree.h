// The ownership tree of every long-lived engine resource.
//
// Each node keeps its sibling links, the head of its own child list and, in
// the first node of a child list only, the owner. Attach puts a new object at
// the head of its owner's list, so a list is ordered newest first.
//
// Rules for every class of the tree (holders of textures, pictures, fonts,
// models, the sound engine and its streams and samples):
//  - Destroy(all) calls the base body first (CSICTL_Base::Destroy(all)), then
//    releases the object's own resource and clears its pointer, so that a
//    second Destroy does nothing.
//  - The destructor does no work of its own beyond `X::Destroy(false);`
//    (the object leaves its owner's list and releases what it owns):
//        ~CG_Texture() override { CG_Texture::Destroy(false); }
//  - Destroy never frees memory. An object released through its owner stays
//    allocated; only delete frees it (and deleting it later is safe).
//  - A holder built around a null object has valid = 0; its creator deletes it.
#pragma once

#include <cstdint>
#include <vector>

class CSICTL_Base {
 public:
  CSICTL_Base* next = nullptr;         // next sibling (null at the end)
  CSICTL_Base* previous = nullptr;     // previous sibling (null for the first)
  CSICTL_Base* owner = nullptr;        // held only by the first node of a child list
  CSICTL_Base* first_child = nullptr;  // head of this object's own child list
  std::uint8_t valid = 1;              // 1 when the object was built completely

  CSICTL_Base() = default;
  CSICTL_Base(const CSICTL_Base&) = delete;
  CSICTL_Base& operator=(const CSICTL_Base&) = delete;
  virtual ~CSICTL_Base();

  // Releases the children (Destroy(true) on the first child), then with `all`
  // the following siblings in list order, else unlinks this object from its
  // owner's list. Overrides call this body first.
  virtual void Destroy(bool all) = 0;
  // Passes an event down the tree.
  virtual void Notify(int a, int b, bool flag);

  // Makes `object` the first child of `owner`; a null owner does nothing.
  static void Attach(CSICTL_Base* object, CSICTL_Base* owner);
  // Notify(a, b, flag) on every child, first child first.
  void NotifyChildren(int a, int b, bool flag);
};

// The picture buffers shared by all BMP and JPEG loading; the picture code
// decodes into them and encodes screenshots from them. The engine root
// creates both and deletes them when it is destroyed.
struct G_SharedPicture {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t bits_per_pixel = 24;  // output pixel format (24-bit colour)
  std::vector<std::uint8_t> pixels;  // rows top to bottom, 3 bytes a pixel (R, G, B)
  std::vector<std::uint8_t> indices; // 8-bit paletted pictures: each pixel's palette index, else empty
};
extern G_SharedPicture* G_SharedBitmap;
extern G_SharedPicture* G_SharedJpeg;

// The root of the holders of textures, images, fonts and models and of the
// sound engine. Its destructor releases everything below it.
class G_Engine : public CSICTL_Base {
 public:
  G_Engine();
  ~G_Engine() override;
  void Destroy(bool all) override;
};

// The one global engine object. The natives unit creates it among its statics
// (G_EngineRoot = new G_Engine) and deletes it at program end; null otherwise.
extern G_Engine* G_EngineRoot;

// Program end: deletes the root, which releases everything below it in the
// tree's order, and then frees the objects that hung below it, which the tree
// itself never frees. `root` becomes null.
void G_DeleteEngineTree(G_Engine*& root);
