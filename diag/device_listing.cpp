#include "diag/device_listing.h"

#include "diag/console.h"
#include "diag/core/device_walk.h"
#include "diag/state.h"

namespace diag {

namespace {

// The first base address register: its value, its space, for memory its
// type, and what it read back after all ones were written.
void show_base_address(const core::BarSizing& bar) {
    print_hex8(bar.value);
    put_text(", ");
    if (bar.io_space()) {
        put_text("I/O Space");
    } else {
        put_text("Memory Space");
        put_text(", ");
        put_text(core::memory_type_text(bar.memory_type()));
    }
    put_text(", ");
    print_hex8(bar.sizing);
}

void show_device(const core::ListedDevice& device) {
    put_text("Device Type : ");
    put_text(device.type->text);
    set_column(41);
    put_text("Description : ");
    put_text(core::device_description(device.type->base_class, device.sub_class));
    put_text("\r\n");

    put_text("Vendor ID   : ");
    print_hex4(device.vendor_id);
    put_text("   Device ID : ");
    print_hex4(device.device_id);
    set_column(41);
    put_text("Class Code  : ");
    print_hex8(device.class_code);
    put_text("\r\n");

    put_text("BusNum      : ");
    print_hex2(device.address.bus);
    put_text("   DevFunc Num : ");
    print_hex2(device.address.devfn);
    put_text("\r\n");

    put_text("Base Address : ");
    show_base_address(device.base_address_0);
    put_text("\r\n\r\n");
}

}  // namespace

void list_pci_devices() {
    const std::size_t listed = core::walk_pci_devices(hardware(), [](const core::ListedDevice& device) {
        // Every configuration access goes to the device listed last; the
        // chip search starts from there.
        state.target_chip.bus = device.address.bus;
        state.target_chip.devfn = device.address.devfn;
        show_device(device);
    });
    if (listed == 0) {
        put_text("No PCI Devices were found");
        put_text("\r\n");
        put_text("Press any key...");
        wait_char();
        exit_program();
    }
}

}  // namespace diag
