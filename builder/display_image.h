#pragma once
// "Display Memory Image": the live image as sixteen double words, until a
// key is pressed. It changes nothing.
namespace builder {

void display_image();

}  // namespace builder
