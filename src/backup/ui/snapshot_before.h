#pragma once

#include "backup/snapshots.h"
#include "widgets/view_context.h"

class QWidget;

// Before a destructive step: takes a snapshot, or asks whether to go on without one. False when
// the user would rather stop. Prune::later leaves the older generations to the step itself.
bool snapshot_before(QWidget* owner, const ViewContext& ctx, backup::Reason reason,
                     backup::Prune prune = backup::Prune::now);
