// The framework's non-visual component base, TComponent, whose owner frees what it owns.
#pragma once

#include <cstddef>
#include <vector>

#include "base/Object.h"

class TComponent : public TObject {
 public:
  // The owner, when given, takes the new component and frees it in its own destructor.
  explicit TComponent(TComponent* AOwner);
  // Frees the owned components, the newest first; a component freed on its own leaves its owner.
  ~TComponent() override;

  TComponent* Owner() const { return FOwner; }
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int Index) const { return FComponents.at(static_cast<size_t>(Index)); }
  // A component outside a form designer is never in design state.
  bool IsDesigning() const { return false; }

 private:
  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);

  TComponent* FOwner = nullptr;
  std::vector<TComponent*> FComponents;
};
