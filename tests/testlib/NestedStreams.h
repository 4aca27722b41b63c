// Streams nesting as deep as a test asks, around the readers' bound (TReader::MaxNesting): the
// component stream's and the property storage's tests read the same ones.
#pragma once

#include "rtl/Filers.h"

#include <string>
#include <vector>

namespace testlib {

// Components nested components deep; the innermost has a property no class has, whose value is
// lists lists inside each other (none when 0), then its Tag, 5. read: a reader takes it whole.
struct TNesting {
    const char* name;
    int components, lists;
    bool read;
};

inline std::vector<TNesting> NestingAroundTheBound() {
    constexpr int bound = TReader::MaxNesting;
    return {
        {"components as deep as the bound", bound, 0, true},
        {"a component deeper", bound + 1, 0, false},
        {"lists as deep as the bound", 1, bound - 1, true},
        {"a list deeper", 1, bound, false},
        {"both, as deep as the bound", bound / 2, bound / 2, true},
        {"both, a list deeper", bound / 2, bound / 2 + 1, false},
    };
}

// Writes n, signature first: the outermost component with outer's header, those inside it with
// inner's class and inner's name followed by their depth.
inline void WriteNesting(TStream& s, const TNesting& n, TComponent* outer, TComponent* inner) {
    TWriter w(&s);
    w.WriteSignature();
    const AnsiString innerName = inner->Name();
    for (int i = 0; i < n.components; ++i) {
        if (i == 0) {
            w.WriteComponentHeader(outer);
        } else {
            inner->SetName(innerName + AnsiString(std::to_string(i)));
            w.WriteComponentHeader(inner);
        }
        if (i + 1 == n.components) {
            if (n.lists > 0) {
                w.WriteStr("Vanished");
                for (int j = 0; j < n.lists; ++j) w.WriteListBegin();
                for (int j = 0; j < n.lists; ++j) w.WriteListEnd();
            }
            w.WriteStr("Tag");
            w.WriteInteger(5);
        }
        w.WriteListEnd();
    }
    for (int i = 0; i < n.components; ++i) w.WriteListEnd();
    inner->SetName(innerName);
}

}  // namespace testlib
