#include "forms/form_navigation.h"

namespace qbx {

// TODO(forms): the page and field navigation.
void RunArtistForm() {}
void RunBoardForm() {}

}  // namespace qbx
