#include "app/app.h"

#include <nlohmann/json.hpp>

namespace app {

AccountArea::AccountArea() = default;
AccountArea::AccountArea(AccountArea&&) = default;
AccountArea& AccountArea::operator=(AccountArea&&) = default;
AccountArea::~AccountArea() = default;

BoothArea::BoothArea() = default;
BoothArea::BoothArea(BoothArea&&) = default;
BoothArea& BoothArea::operator=(BoothArea&&) = default;
BoothArea::~BoothArea() = default;

EventsArea::EventsArea() = default;
EventsArea::EventsArea(EventsArea&&) = default;
EventsArea& EventsArea::operator=(EventsArea&&) = default;
EventsArea::~EventsArea() = default;

TemplatesArea::TemplatesArea() = default;
TemplatesArea::TemplatesArea(TemplatesArea&&) = default;
TemplatesArea& TemplatesArea::operator=(TemplatesArea&&) = default;
TemplatesArea::~TemplatesArea() = default;

App::App() = default;
App::App(App&&) = default;
App& App::operator=(App&&) = default;
App::~App() = default;

}  // namespace app
