// The framework's windowed control: a component with a window of the toolkit behind it.
#pragma once

#include <cstdint>

#include "vcl/Classes.h"

class TWinControl : public TComponent {
 public:
  using TComponent::TComponent;
  // The control's window handle; the control creates its window first when it has none yet.
  virtual std::uintptr_t Handle() = 0;
};
