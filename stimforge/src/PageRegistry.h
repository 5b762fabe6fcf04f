#pragma once
// The pages of the builder, in tab order. The builder control creates its pages from this list; each
// page's folder of code adds its factory in PageRegistry.cpp.
#include <functional>
#include <memory>
#include <vector>

namespace stimforge {

class BuilderCore;
class StimulusPage;

using PageFactory = std::function<std::unique_ptr<StimulusPage>(BuilderCore&)>;

std::vector<PageFactory> standardPageFactories();

} // namespace stimforge
