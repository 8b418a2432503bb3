// The control case of the subfolder check: a lower layer's source that includes a header
// of the task layer by its path. Never compiled.
#include "tasks/CMultiDownloader.h"
