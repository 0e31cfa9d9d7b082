#include "shell/credits.h"

#include "platform/pc.h"

namespace qbx {

void WaveWrite(std::string text) {
  // TODO(shell): the animated credits line.
  WriteLine(text);
}

}  // namespace qbx
