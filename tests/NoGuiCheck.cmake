# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when BINARY needs the toolkit's Gui or Widgets library at run time.
execute_process(COMMAND readelf -d ${BINARY} OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "readelf could not read ${BINARY}")
endif()
if(NOT dynamic MATCHES "libQt6Core")
  message(FATAL_ERROR "${BINARY} shows no Qt dependency at all; the check would prove nothing")
endif()
if(dynamic MATCHES "libQt6(Gui|Widgets)")
  message(FATAL_ERROR "${BINARY} needs Qt Gui or Widgets:\n${dynamic}")
endif()
message(STATUS "${BINARY}: no Qt Gui, no Qt Widgets")
