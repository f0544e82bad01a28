// Every filter on the application object is put in and taken out here. Such a filter sees every event of
// every object of the program, and in a build with the leak checker it runs checked wherever it runs: the
// checker passes over what the toolkit's accessibility bridge keeps of a display key (see
// KelmApplication), never over what a filter of ours allocates meanwhile.
#pragma once

class QEvent;
class QObject;

namespace kelm {

// `filter` sees every event of the application until it goes or is taken out.
void addApplicationFilter(QObject *filter);
void removeApplicationFilter(QObject *filter);

// The leak checker's pass over the toolkit's part of a display key's delivery: from the key's arrival at
// the application object until the first application filter put in (so the last one asked, behind the
// bridge's) sees it. Used by the application object alone; a build without the checker does nothing.
void watchForTheToolkitsKeyCopies();
bool beginDisplayKeyDelivery(const QEvent *event);
void endDisplayKeyDelivery();

} // namespace kelm
