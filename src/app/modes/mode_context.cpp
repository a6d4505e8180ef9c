/*
 * Both constructors bind references into App, which itself serves as the ModeAreas, so a context
 * must not outlive it.
 */
#include "app/modes/mode_context.h"

#include "app/app.h"

namespace app {

ModeContext::ModeContext(App& app)
    : account(app.account), booth(app.booth), shell(app.shell), settings(app.settings), areas_(app) {}

ModeReading::ModeReading(const App& app)
    : account(app.account), booth(app.booth), shell(app.shell), settings(app.settings), areas_(app) {}

}  // namespace app
