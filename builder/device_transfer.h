#pragma once
// The image to and from the SelectedDevice's nvRAM, with the messages
// promkit shows for it.
namespace builder {

// nvRAM bytes 0 to 127 into the content, and on success the configuration
// image out of it. 0 when read (or when no device is selected), 1 when the
// read failed, after an error box where the failure has a message of its
// own. The valid length is the caller's.
int read_device_nvram();

// The "Write to Device" command: a device from the list, then
// write_device_nvram.
void write_to_device();

// Asks which nvRAM part the device carries, writes the content's valid
// length to it, reads it back and says "nvRAM data saved" or "nvRAM data
// save FAILED!!!". After a failure the image is the one that was to be
// written.
void write_device_nvram();

}  // namespace builder
