# The main page of the Quick Access window and its own components, added to the window's QML
# module by ui/quick-access/CMakeLists.txt (paths relative to this folder).
list(APPEND ZARN_MAIN_PAGE_QML
  MainPage.qml
  FrameRateReadout.qml
  SevenSegmentDigit.qml
  GeometryButton.qml
  PathIconPair.qml
  MainPageButton.qml)

# C++ types of the main page, added to the same QML module.
list(APPEND ZARN_MAIN_PAGE_SOURCES
  busy_indicator_accessible.cpp busy_indicator_accessible.hpp)
