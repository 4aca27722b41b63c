// A row of labels along one side of a plot (the times under a time axis, the numbers of a scale): a
// label is painted only where it stands at least a gap clear of every label kept before it, so two
// never run into each other ("06:0006:59") however narrow the plot. The labels that must stay (a
// period's ends) are taken first; a label that would meet one of them is left out.
#pragma once

#include <utility>
#include <vector>

class TLabelRow {
public:
    // gap: the least room between two labels, in pixels (a space of their font, say).
    explicit TLabelRow(int gap) : gap_(gap) {}

    // Whether the label over [from, from + length) along the row stands clear of the labels kept;
    // when it does, it is kept from now on.
    bool Take(int from, int length) {
        for (const auto& [start, end] : kept_)
            if (from < end + gap_ && start < from + length + gap_) return false;
        kept_.emplace_back(from, from + length);
        return true;
    }

private:
    int gap_;
    std::vector<std::pair<int, int>> kept_;
};
