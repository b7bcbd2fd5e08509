#pragma once

#include <optional>
#include <vector>

#include "app/list_view.h"
#include "download/segment_attributes.h"

// The init sections (fMP4 headers) that the rows of a download list need:
// each distinct one once, in the order of first use, with the index of the
// one each row needs (−1: none). Its file in the segment directory is
// InitSectionFileName(index).
struct InitSections {
  std::vector<SegmentInit> sections;
  std::vector<int> sectionOfRow;
};
InitSections CollectInitSections(const ListView& segments);

Text InitSectionFileName(int index);
