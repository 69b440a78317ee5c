#pragma once

#include "UI/View.h"

#include <functional>
#include <string>

namespace harbex {

class AIUsageSetupModel;
class AIUsageStore;

// The one AI-usage setup window. show() builds it on first use, over `store`, and
// brings it forward after; closing it with the title bar keeps it (and its
// results) for the next show(), while Done drops it so the next show() starts
// afresh. Main thread.
namespace AIUsageSetupWindow {

void show(AIUsageStore& store);
bool isOpen(); // built and visible
bool exists(); // built, shown or only closed
// The Done button's work: closes the window and forgets it.
void done();
// The model of the remembered window; none before show() or after Done.
AIUsageSetupModel* model();
// The window's content as it is now (renders and tests).
ui::View body();

// How it reveals a file in the file manager; the workspace's unless set.
void setRevealInFiles(std::function<void(const std::string&)> reveal);

} // namespace AIUsageSetupWindow

} // namespace harbex
