# Runs zarn.exe (through EMULATOR when one is given) and checks its exit code and output.
# -DZARN_EXE=<path> -DEMULATOR=<runner or empty> -DEXPECT=dpi-failure|version
# [-DOBJDUMP=<objdump of the target>]: also checks that the program does not import
# SetProcessDpiAwarenessContext, which would keep it from starting on a Windows without it.

function(run_zarn)
  execute_process(COMMAND ${EMULATOR} "${ZARN_EXE}" ${ARGN}
    RESULT_VARIABLE code OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr
    TIMEOUT 60)
  # Under Wine the runner adds its own lines about a non-zero exit code; the program's are checked.
  string(REGEX REPLACE "(test|wine)-run: [^\n]*\n" "" stderr "${stderr}")
  set(code "${code}" PARENT_SCOPE)
  set(stdout "${stdout}" PARENT_SCOPE)
  set(stderr "${stderr}" PARENT_SCOPE)
endfunction()

function(fail what)
  message(FATAL_ERROR "${what}\nexit code: ${code}\nstdout: [${stdout}]\nstderr: [${stderr}]")
endfunction()

if(OBJDUMP)
  execute_process(COMMAND "${OBJDUMP}" -p "${ZARN_EXE}"
    RESULT_VARIABLE dump_code OUTPUT_VARIABLE imports ERROR_VARIABLE dump_error)
  if(NOT dump_code EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${ZARN_EXE} failed: ${dump_error}")
  endif()
  if(NOT imports MATCHES "DLL Name: (USER32|user32)\\.dll")
    message(FATAL_ERROR "no import table found in the objdump output")
  endif()
  if(imports MATCHES "SetProcessDpiAwarenessContext")
    message(FATAL_ERROR "zarn.exe imports SetProcessDpiAwarenessContext; it must look it up")
  endif()
endif()

set(hex "[0-9A-F]")
set(system_error_line
  "^Error: Error { code: HRESULT\\(0x${hex}${hex}${hex}${hex}${hex}${hex}${hex}${hex}\\), message: \"[^\n]*\" }\n$")

if(EXPECT STREQUAL "dpi-failure")
  # Even without arguments (a usage error otherwise) and with a valid command.
  foreach(arguments IN ITEMS "" "--version" "list" "bogus")
    run_zarn(${arguments})
    if(NOT code EQUAL 1)
      fail("zarn ${arguments}: exit code 1 expected")
    endif()
    if(NOT stdout STREQUAL "")
      fail("zarn ${arguments}: nothing on standard output expected")
    endif()
    if(NOT stderr MATCHES "${system_error_line}")
      fail("zarn ${arguments}: one system error line expected")
    endif()
  endforeach()
else()
  run_zarn(--version)
  if(NOT code EQUAL 0 OR NOT stdout STREQUAL "zarn 1.2.0\n")
    fail("zarn --version: the version line and exit code 0 expected")
  endif()
  run_zarn()
  if(NOT code EQUAL 2)
    fail("zarn: the usage text and exit code 2 expected")
  endif()
endif()
