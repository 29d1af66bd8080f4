#pragma once
// Case-insensitive incremental search of the line editor's history on Ctrl-R and Ctrl-S.
namespace cvn::shell {

// Binds Ctrl-R and Ctrl-S; `ctrlC` keeps its meaning while a search is shown.
void installHistorySearch(int (*ctrlC)(int count, int key));
// Leaves a search still shown when a read ends, keeping the line as it is.
void endHistorySearch();

}  // namespace cvn::shell
