#pragma once
// Registers the collection reports windows with the menu.
void RegisterReportWindows();
