#pragma once

namespace qbx {

void RunArtistForm();
void RunBoardForm();

}  // namespace qbx
