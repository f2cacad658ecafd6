// The entry point of the GTK front-end module; the rest of the tool comes from the program that
// loads it.
#include "FrontEndCommon.h"
#include "FrontEndGtk.h"
#include "FrontEndLoader.h"

extern "C" int DR4ShowGtkErrorBox(int* argc, char*** argv, const char16_t* Title,
                                  size_t TitleLength, const char16_t* Text, size_t TextLength) {
  if (!TFrontEndGtk::Open(*argc, *argv)) return 0;
  TFrontEndGtk(String(Title, TitleLength)).ShowErrorBox(StringView(Text, TextLength));
  return 1;
}

extern "C" int DR4RunGtkFrontEnd(int* argc, char*** argv, const char16_t* Title, size_t TitleLength,
                                 const TPrepareForm* Prepare) {
  if (!TFrontEndGtk::Open(*argc, *argv)) return -1;
  TFrontEndGtk frontEnd(String(Title, TitleLength));
  return RunMainForm(frontEnd, *Prepare);
}
