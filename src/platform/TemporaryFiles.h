#pragma once

#include <string>

namespace vantrel {

// The temporary files this process is writing, known to a signal handler: a program ended at
// once by a second Ctrl+C or SIGTERM still removes them, since no destructor runs then.
//
// Register gives a ticket for Forget (-1 when the name is too long or every place is taken:
// the file is then only removed by its writer, as before). Any thread.
int RegisterTemporaryFile(const std::string& fileName);
void ForgetTemporaryFile(int ticket);

// Removes every registered file. Async-signal-safe: for the handler that ends the program.
void RemoveTemporaryFilesNow();

}  // namespace vantrel
