#pragma once
// The main menu's "Display Memory Image" command: the live image as sixteen
// double words in a window, until a key is pressed. It changes nothing.
namespace builder {

void display_image();

}  // namespace builder
