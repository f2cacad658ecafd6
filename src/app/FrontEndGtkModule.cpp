// The entry point of the GTK front-end module; the rest of the tool comes from the program that
// loads it.
#include "FrontEndCommon.h"
#include "FrontEndGtk.h"
#include "FrontEndLoader.h"

extern "C" int DR4ShowGtkErrorBox(int* argc, char*** argv, const char16_t* title,
                                  size_t titleLength, const char16_t* text, size_t textLength) {
  if (!TFrontEndGtk::Open(*argc, *argv)) return 0;
  TFrontEndGtk(String(title, titleLength)).ShowErrorBox(StringView(text, textLength));
  return 1;
}

extern "C" int DR4RunGtkFrontEnd(int* argc, char*** argv, const char16_t* title, size_t titleLength,
                                 const TPrepareForm* prepare) {
  if (!TFrontEndGtk::Open(*argc, *argv)) return -1;
  TFrontEndGtk frontEnd(String(title, titleLength));
  return RunMainForm(frontEnd, *prepare);
}
