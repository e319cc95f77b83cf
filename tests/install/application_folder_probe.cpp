// Started from an installed tree (through the link in bin/), prints what the
// programs compute at start-up: the application folder and, from the installed
// Storage.ini, the storage folder. One per line.
#include <cstdio>

#include "settings/StorageFolder.h"

int main() {
  vantrel::ResolveStorageFolder("Storage.ini", "kelpo", "Vantrel");
  std::printf("%s\n%s\n", vantrel::ApplicationFolder().c_str(), vantrel::StorageFolder.c_str());
  return 0;
}
