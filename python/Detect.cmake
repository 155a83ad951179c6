# SPDX-License-Identifier: MIT
# Finds what the Python module needs: sip-build, the Python it runs on (named by its first line,
# so that a different python3 earlier in PATH does not matter), PyQt6 there and PyQt6's .sip
# files. Sets DOTREL_PYTHON_FOUND and, when found, DOTREL_SIP_BUILD, DOTREL_PYTHON and
# DOTREL_PYQT6_PARENT (the directory that holds PyQt6/bindings).
set(DOTREL_PYTHON_FOUND FALSE)
find_program(DOTREL_SIP_BUILD sip-build)
if(DOTREL_SIP_BUILD)
    file(STRINGS ${DOTREL_SIP_BUILD} _dotrel_shebang LIMIT_COUNT 1)
    string(REGEX REPLACE "^#! *([^ ]+).*" "\\1" _dotrel_python "${_dotrel_shebang}")
    if(_dotrel_python MATCHES "/env$")
        find_program(_dotrel_python python3)
    endif()
    if(EXISTS "${_dotrel_python}")
        execute_process(
            COMMAND ${_dotrel_python} -c
                "import os, PyQt6, PyQt6.QtWidgets, PyQt6.sip; print(os.path.dirname(os.path.dirname(PyQt6.__file__)))"
            OUTPUT_VARIABLE _dotrel_pyqt6_parent OUTPUT_STRIP_TRAILING_WHITESPACE
            RESULT_VARIABLE _dotrel_result ERROR_QUIET)
        if(_dotrel_result EQUAL 0
           AND EXISTS ${_dotrel_pyqt6_parent}/PyQt6/bindings/QtWidgets/QtWidgetsmod.sip)
            set(DOTREL_PYTHON ${_dotrel_python} CACHE FILEPATH "The Python the module is built for")
            set(DOTREL_PYQT6_PARENT ${_dotrel_pyqt6_parent})
            set(DOTREL_PYTHON_FOUND TRUE)
        endif()
    endif()
endif()
