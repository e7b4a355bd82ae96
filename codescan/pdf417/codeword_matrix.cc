// The PDF417 codeword matrix: symbol size and error-correction level from the
// row indicators, row numbers for every codeword, and the votes of all
// sightings of a cell.
#include <algorithm>
#include <utility>
#include <vector>

#include "codescan/pdf417/pdf417_decoder.h"
#include "codescan/pdf417/pdf417_reader.h"

namespace linnwader {
namespace {

using pdf417::CodewordColumn;
using pdf417::CodewordRead;
using pdf417::SymbolMetadata;

// Votes for the values of one cell: the most frequent wins, the smaller value
// on a tie.
class VoteCell {
 public:
  void Vote(int32_t value) {
    for (auto& [v, n] : votes_) {
      if (v == value) {
        ++n;
        return;
      }
    }
    votes_.push_back({value, 1});
  }
  bool empty() const { return votes_.empty(); }
  int32_t Winner() const {
    int32_t best = -1, bestCount = 0;
    for (const auto& [v, n] : votes_) {
      if (n > bestCount || (n == bestCount && v < best)) {
        best = v;
        bestCount = n;
      }
    }
    return best;
  }

 private:
  std::vector<std::pair<int32_t, int32_t>> votes_;
};

// Which part of the metadata an indicator codeword of this row carries.
int32_t MetadataKind(const CodewordColumn& column, int32_t row) {
  return (row + (column.isLeft ? 0 : 2)) % 3;
}

bool AgreesWith(const CodewordColumn& column, const CodewordRead& c, const SymbolMetadata& m) {
  const int32_t v = c.value % 30;
  switch (MetadataKind(column, c.row)) {
    case 0:
      return 3 * v + 1 == m.upperRows;
    case 1:
      return v / 3 == m.ecLevel && v % 3 == m.lowerRows;
    default:
      return v + 1 == m.columns;
  }
}

// Removes the indicator codewords that lie outside the symbol or disagree
// with its metadata.
void CleanIndicator(CodewordColumn* column, const SymbolMetadata& metadata) {
  for (CodewordRead& c : column->slots) {
    if (!c.present()) continue;
    // A row number equal to the row count is as far outside the matrix as a
    // larger one.
    if (c.row < 0 || c.row >= metadata.rows() || !AgreesWith(*column, c, metadata)) c.value = -1;
  }
}

// Removes indicator codewords whose row numbers do not follow the rows above.
void CheckRowSequence(CodewordColumn* column, const SymbolMetadata& metadata) {
  CleanIndicator(column, metadata);
  std::vector<CodewordRead>& slots = column->slots;
  int32_t lastRow = -1, height = 0, maxHeight = 1;
  for (int32_t s = 0; s < static_cast<int32_t>(slots.size()); ++s) {
    CodewordRead& c = slots[s];
    if (!c.present()) continue;
    const int32_t d = c.row - lastRow;
    if (d == 0) {
      ++height;
    } else if (d == 1) {
      maxHeight = std::max(maxHeight, height);
      height = 1;
      lastRow = c.row;
    } else if (d < 0) {
      c.value = -1;
    } else if (c.row >= metadata.rows() || s < d) {
      c.value = -1;
    } else {
      const int32_t check = d * (maxHeight > 2 ? maxHeight - 2 : 1);
      bool remove = check >= s;
      for (int32_t k = 1; !remove && k <= check; ++k) remove = slots[s - k].present();
      if (remove) {
        c.value = -1;
      } else {
        lastRow = c.row;
        height = 1;
      }
    }
  }
}

// Row numbers from one indicator along its rows; the number of codewords
// visited that still have no valid row number.
int32_t AdjustFromIndicator(std::vector<CodewordColumn>* columns, bool left) {
  const int32_t columnCount = static_cast<int32_t>(columns->size()) - 2;
  const CodewordColumn& indicator = left ? columns->front() : columns->back();
  int32_t unadjusted = 0;
  for (size_t s = 0; s < indicator.slots.size(); ++s) {
    const CodewordRead& ind = indicator.slots[s];
    if (!ind.present()) continue;
    const int32_t a = ind.row;
    int32_t misses = 0;
    for (int32_t step = 0; step < columnCount + (left ? 0 : 1) && misses < 2; ++step) {
      const int32_t k = left ? 1 + step : columnCount + 1 - step;
      CodewordRead& c = (*columns)[k].slots[s];
      if (!c.present()) continue;
      if (!c.HasValidRow()) {
        if (a >= 0 && c.cluster == (a % 3) * 3) {
          c.row = a;
          misses = 0;
        } else {
          ++misses;
        }
      }
      if (!c.HasValidRow()) ++unadjusted;
    }
  }
  return unadjusted;
}

// A row number from the neighbours of one data codeword of the same cluster.
void AdjustFromNeighbours(std::vector<CodewordColumn>* columns, int32_t k, int32_t s) {
  const int32_t columnCount = static_cast<int32_t>(columns->size());
  CodewordRead& c = (*columns)[k].slots[s];
  const int32_t previous = k - 1;
  const int32_t next = k + 1 < columnCount ? k + 1 : k - 1;
  // (column, slot offset) in the order they are asked.
  const std::pair<int32_t, int32_t> neighbours[] = {
      {k, -1},        {k, 1},        {previous, 0},  {next, 0},     {previous, -1},
      {next, -1},     {previous, 1}, {next, 1},      {k, -2},       {k, 2},
      {previous, -2}, {next, -2},    {previous, 2},  {next, 2},
  };
  for (const auto& [column, offset] : neighbours) {
    if (column < 0 || column >= columnCount) continue;
    const std::vector<CodewordRead>& slots = (*columns)[column].slots;
    const int32_t t = s + offset;
    if (t < 0 || t >= static_cast<int32_t>(slots.size())) continue;
    const CodewordRead& n = slots[t];
    if (n.present() && n.HasValidRow() && n.cluster == c.cluster) {
      c.row = n.row;
      return;
    }
  }
}

// One round of row-number adjustment; the number of codewords the indicators
// left without a valid row number.
int32_t AdjustmentRound(std::vector<CodewordColumn>* columns) {
  const int32_t last = static_cast<int32_t>(columns->size()) - 1;
  const CodewordColumn& left = columns->front();
  const CodewordColumn& right = columns->back();
  for (size_t s = 0; s < left.slots.size(); ++s) {
    const CodewordRead& l = left.slots[s];
    const CodewordRead& r = right.slots[s];
    if (!l.present() || !r.present() || l.row != r.row) continue;
    for (int32_t k = 1; k < last; ++k) {
      CodewordRead& c = (*columns)[k].slots[s];
      if (!c.present()) continue;
      c.row = l.row;
      if (!c.HasValidRow()) c.value = -1;
    }
  }
  const int32_t n = AdjustFromIndicator(columns, true) + AdjustFromIndicator(columns, false);
  if (n == 0) return 0;
  for (int32_t k = 1; k < last; ++k) {
    for (size_t s = 0; s < (*columns)[k].slots.size(); ++s) {
      const CodewordRead& c = (*columns)[k].slots[s];
      if (c.present() && !c.HasValidRow()) AdjustFromNeighbours(columns, k, static_cast<int32_t>(s));
    }
  }
  return n;
}

}  // namespace

bool Pdf417Reader::ReadMetadata(CodewordColumn* column, SymbolMetadata* metadata) {
  VoteCell upper, ecLevel, lower, columns;
  for (const CodewordRead& c : column->slots) {
    if (!c.present() || c.row < 0) continue;
    const int32_t v = c.value % 30;
    switch (MetadataKind(*column, c.row)) {
      case 0:
        upper.Vote(3 * v + 1);
        break;
      case 1:
        ecLevel.Vote(v / 3);
        lower.Vote(v % 3);
        break;
      default:
        columns.Vote(v + 1);
        break;
    }
  }
  if (upper.empty() || ecLevel.empty() || lower.empty() || columns.empty()) return false;
  SymbolMetadata m;
  m.columns = columns.Winner();
  m.ecLevel = ecLevel.Winner();
  m.upperRows = upper.Winner();
  m.lowerRows = lower.Winner();
  if (m.columns < 1 || m.rows() < 3 || m.rows() > 90) return false;
  CleanIndicator(column, m);
  *metadata = m;
  return true;
}

void Pdf417Reader::AssignRowNumbers(std::vector<CodewordColumn>* columns,
                                    const SymbolMetadata& metadata) {
  if (columns->size() < 3) return;
  CheckRowSequence(&columns->front(), metadata);
  CheckRowSequence(&columns->back(), metadata);
  int32_t previous = 928;
  while (true) {
    const int32_t n = AdjustmentRound(columns);
    if (n == 0 || n >= previous) break;
    previous = n;
  }
}

bool Pdf417Reader::BuildCodewords(const std::vector<CodewordColumn>& columns,
                                  const SymbolMetadata& metadata,
                                  std::vector<int32_t>* codewords,
                                  std::vector<int32_t>* erasures) {
  const int32_t rows = metadata.rows();
  const int32_t columnCount = metadata.columns;
  // The column count comes from the image: it must match the columns read.
  if (rows < 1 || columnCount < 1 || static_cast<int32_t>(columns.size()) != columnCount + 2) {
    return false;
  }
  std::vector<VoteCell> cells(static_cast<size_t>(rows) * (columnCount + 2));
  for (int32_t k = 0; k < columnCount + 2; ++k) {
    for (const CodewordRead& c : columns[k].slots) {
      if (!c.present() || c.row < 0) continue;
      if (c.row >= rows) return false;
      cells[static_cast<size_t>(c.row) * (columnCount + 2) + k].Vote(c.value);
    }
  }
  const int32_t numEC = 1 << (metadata.ecLevel + 1);
  const int32_t dataCount = rows * columnCount - numEC;
  VoteCell& descriptor = cells[1];
  if (dataCount >= 1 && dataCount <= 928) {
    descriptor.Vote(dataCount);
  } else if (descriptor.empty()) {
    return false;
  }
  codewords->clear();
  erasures->clear();
  for (int32_t j = 0; j < rows; ++j) {
    for (int32_t k = 1; k <= columnCount; ++k) {
      const VoteCell& cell = cells[static_cast<size_t>(j) * (columnCount + 2) + k];
      if (cell.empty()) {
        erasures->push_back(static_cast<int32_t>(codewords->size()));
        codewords->push_back(0);
      } else {
        codewords->push_back(cell.Winner());
      }
    }
  }
  return !codewords->empty();
}

bool Pdf417Reader::DecodeColumns(std::vector<CodewordColumn>* columns,
                                 const SymbolMetadata& metadata, EncodingsConverter* converter,
                                 Candidate* candidate) {
  AssignRowNumbers(columns, metadata);
  std::vector<int32_t> codewords, erasures;
  if (!BuildCodewords(*columns, metadata, &codewords, &erasures)) return false;
  return Pdf417Decoder::DecodeCodewords(&codewords, erasures, metadata.ecLevel, converter,
                                        candidate);
}

}  // namespace linnwader
