# The geometry planner page's own components, added to the window's QML module by
# ui/quick-access/CMakeLists.txt (paths relative to this folder); GeometryPlannerPage.qml itself
# is listed there.
list(APPEND ZARN_PLANNER_PAGE_QML
  SuggestionField.qml
  TextField.qml)

# C++ types of the planner page, added to the same QML module.
list(APPEND ZARN_PLANNER_PAGE_SOURCES
  text_field_accessible.cpp text_field_accessible.hpp)
