#pragma once
// The AI Booth jobs and page over App: the AI Style catalog refresh and its result, the account's
// AI settings and catalog taken on at an account switch, and the page "ai".
#include "app/app.h"
#include "app/frame.h"
#include "app/modes/mode_context.h"

namespace app {

// Starts the catalog refresh, or does nothing (preview mode, offline, one running, nobody signed
// in, no usable session). Notes when it started.
void start_ai_style_catalog_refresh(App& app);
// What the refresh's message changes: nothing for another account; the status text; on success
// the catalog (written to the account's catalog document).
void apply_ai_catalog_message(App& app, AccountResult<ai::FetchedCatalog> message);
// The signed-in account's AI settings and catalog document into memory (the defaults and no
// catalog without an account); the refresh runs again on the AI Booth page at once.
void load_account_ai_state(ModeContextOf<AiArea> ctx);
// The page "ai": draws it and carries out its action.
void run_ai_page(App& app);

}  // namespace app
