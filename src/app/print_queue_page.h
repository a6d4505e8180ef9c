#pragma once
// The Print Queue and Windows Queue pages over App ("printQueue", "windowsQueue"; the pages
// themselves are views::printing's): their view records from the stored print queue and the printing
// area, and the operator's actions carried out.
#include "app/app.h"
#include "app/frame.h"
#include "views/print_queue_page.h"
#include "views/windows_queue_page.h"

namespace app {

using views::printing::count_submitted_print_jobs;
using views::printing::count_waiting_print_jobs;
using views::printing::has_visible_print_jobs;

// The Print Queue page. The queue is read on a worker (`app.printing.queue_look`): a frame shows the
// last look and starts the next when it is due (at once for another account, else every 2
// seconds); an action shows the queue it saved at once.
void draw_print_queue_page(App& app, Frame& frame);
// The look part of a frame of the page (draw_print_queue_page calls it): polls the look under way
// and starts the next when it is due. Returns the data folder's error when there is none.
std::optional<std::string> refresh_print_queue_look(App& app, Instant now);
void draw_windows_queue_page(App& app);

// Carries out a Print Queue action. Queue changes are made on the stored document by job id under
// its lock (the Event clean-up and the print worker write it too), and only while no print
// submission runs; the main status text reports the save.
void apply_print_queue_action(App& app, const views::printing::PrintQueueAction& action);
void apply_windows_queue_action(App& app, const views::printing::WindowsQueueAction& action, Instant now);

}  // namespace app
