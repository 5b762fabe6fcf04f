#include "PageRegistry.h"

#include "ClockStimulusPage.h"
#include "PinRegActionsPage.h"

namespace stimforge {

namespace {

template <class Page> PageFactory factory() {
    return [](BuilderCore& core) -> std::unique_ptr<StimulusPage> { return std::make_unique<Page>(core); };
}

} // namespace

std::vector<PageFactory> standardPageFactories() {
    return {
        factory<PinRegActionsPage>(),
        factory<ClockStimulusPage>(),
    };
}

} // namespace stimforge
