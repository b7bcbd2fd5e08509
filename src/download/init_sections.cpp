#include "download/init_sections.h"

#include "app/main_window.h"

InitSections CollectInitSections(const ListView& segments) {
  InitSections result;
  std::vector<Text> cells;
  const int rows = segments.RowCount();
  for (int row = 0; row < rows; ++row) {
    const Text cell = segments.GetCell(row, segment_column::kInit);
    const std::optional<SegmentInit> init = ParseInitCell(cell);
    int index = -1;
    if (init) {
      for (size_t k = 0; k < cells.size() && index < 0; ++k)
        if (cells[k] == cell) index = static_cast<int>(k);
      if (index < 0) {
        index = static_cast<int>(cells.size());
        cells.push_back(cell);
        result.sections.push_back(*init);
      }
    }
    result.sectionOfRow.push_back(index);
  }
  return result;
}

Text InitSectionFileName(int index) { return "tmp_init_" + DecimalText(index); }
