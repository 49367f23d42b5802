// The texts a structural step keeps once another structural step lies on
// top of it: instead of the whole map from before the step, only what the
// step changed (the texts of the rows or columns it deleted, the formulas
// it rewrote, the cells it left behind), read back against the texts after
// the step when it is undone. Its formula registrations go with the map
// and are made again from the texts. The top structural step keeps both
// whole, so undoing one step installs it at once.
#pragma once

#include "datatable/history/history.h"

namespace datatable {

class DataTable;

// Whether steps of this kind may keep their texts as a change list: the
// deletions and blank inserts, whose `indexes` are the whole edit.
bool step_texts_compactable(HistoryKind kind);

// Starts reducing the texts of the structural step right under the top of
// the undo stack when the top is structural too: the change list is made
// in the background and replaces the map and the registrations when the
// step still holds that map. Nothing happens otherwise.
void compact_step_below_top(DataTable& sheet);

// Makes, in the background, the texts of the step now on top of the undo
// stack when it holds a change list, from the sheet's texts as they stand:
// they replace the list's work at its undo while the sheet's texts stay
// the same map, unwritten.
void prefetch_step_texts(DataTable& sheet);

// The step's texts from before it, made whole again from `after` (the
// sheet's texts as the step left them) and its change list, which is
// spent (a map made ahead by prefetch_step_texts is taken as it is), and
// its registrations made from them. A step holding its map whole is left
// as it is.
void restore_step_texts(HistoryEntry& entry, const CellTextMap& after);

}  // namespace datatable
