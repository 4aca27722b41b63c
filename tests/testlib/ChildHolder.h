// A component that streams the components it owns as its children and reads them back as its own,
// as a form does: the holder of the components a stream test writes and reads.
#pragma once

#include "rtl/Classes.h"

namespace testlib {

class THolder : public TComponent {
    PLANTMON_CLASS(THolder, TComponent)
public:
    using TComponent::TComponent;

protected:
    void GetChildren(TGetChildProc proc, TComponent*) override {
        for (int i = 0; i < ComponentCount(); ++i) proc(Components(i));
    }
    TComponent* GetChildOwner() override { return this; }
};

}  // namespace testlib
