// An open glBegin/glEnd batch as a scope: the batch is closed when the scope
// ends, also when an exception leaves it, so a failure thrown while drawing
// never leaves GL inside glBegin (where nothing else, not even the error
// screen, could draw).
//
//   {
//     G_GLBatch batch(GL_QUADS);
//     ... glTexCoord2f / glVertex3i ...
//   }  // glEnd
#pragma once

#include <GL/gl.h>

class G_GLBatch {
 public:
  explicit G_GLBatch(GLenum mode) { glBegin(mode); }
  ~G_GLBatch() { End(); }
  G_GLBatch(const G_GLBatch&) = delete;
  G_GLBatch& operator=(const G_GLBatch&) = delete;

  // Closes the batch now; the destructor then does nothing.
  void End() {
    if (!open_) return;
    open_ = false;
    glEnd();
  }

 private:
  bool open_ = true;
};
