// The budget of the folder where the server runs posted examples: what one
// run writes is bounded file by file (the child's file size limit); what
// runs leave behind is bounded here, for the folder as a whole.
#pragma once

#include <string>

namespace zel {

constexpr long long kWorkFolderBytes = 256LL << 20;
constexpr long long kWorkFolderFiles = 10000;

// Empties the folder (what lies inside it; the folder stays) when it holds
// more than the budget's bytes or files. True when it was emptied.
bool KeepWorkFolderInBudget(const std::string& folder, long long bytes = kWorkFolderBytes,
                            long long files = kWorkFolderFiles);

}  // namespace zel
