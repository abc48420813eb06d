#pragma once
// "Merge with File": the configuration image into an image file that
// exists, in the file's own format, the previous version kept as ".BAK".
namespace builder {

void merge_with_file();

}  // namespace builder
