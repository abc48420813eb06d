// The "PCI Device" branch of the load until device discovery is built. The
// load-location menu that leads here is shown only when the device scan has
// found a board, and there is no scan yet, so nothing reaches this; the
// device list's own load_from_device takes this file's place.
#include "builder/load_save.h"
#include "builder/shell.h"

namespace builder {

void load_from_device() { wdisp_message("Loading from a PCI device is not available yet"); }

}  // namespace builder
