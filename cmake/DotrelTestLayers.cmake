# SPDX-License-Identifier: MIT
# Every test carries the label of its layer, so that `ctest -L lcd` (or any other layer) runs that
# layer's tests alone. A folder of tests names its layer once, at its top:
#     dotrel_test_layer(lcd)
# and each of its tests gets the label when the folder has been read, beside any label it was
# given itself (a test that is truly two things, such as an end-to-end test of dotrel-lcd, says
# so). Configuration fails on a folder with tests that names no layer, so none goes unlabelled.

# No label is a part of another, so that `ctest -L <layer>` matches that layer's alone.
set(DOTREL_TEST_LAYERS core widgets quick python lcd avr e2e packages docs)

function(dotrel_test_layer)
    set_property(DIRECTORY PROPERTY DOTREL_TEST_LAYER ${ARGN})
    get_property(deferred DIRECTORY PROPERTY DOTREL_TEST_LAYER_DEFERRED)
    if(NOT deferred)
        set_property(DIRECTORY PROPERTY DOTREL_TEST_LAYER_DEFERRED TRUE)
        cmake_language(DEFER CALL _dotrel_label_folder_tests)
    endif()
endfunction()

function(_dotrel_label_folder_tests)
    get_property(layer DIRECTORY PROPERTY DOTREL_TEST_LAYER)
    get_property(tests DIRECTORY PROPERTY TESTS)
    foreach(test IN LISTS tests)
        get_test_property(${test} LABELS own)
        if(NOT own)
            set(own "")
        endif()
        set(labels ${layer} ${own})
        list(REMOVE_DUPLICATES labels)
        foreach(label IN LISTS labels)
            if(NOT label IN_LIST DOTREL_TEST_LAYERS)
                message(FATAL_ERROR "Test ${test} is labelled '${label}', which is no layer of "
                                    "DOTREL_TEST_LAYERS (${DOTREL_TEST_LAYERS})")
            endif()
        endforeach()
        set_tests_properties(${test} PROPERTIES LABELS "${labels}")
    endforeach()
endfunction()

function(_dotrel_check_test_layers dir)
    get_property(tests DIRECTORY ${dir} PROPERTY TESTS)
    get_property(layer DIRECTORY ${dir} PROPERTY DOTREL_TEST_LAYER)
    if(tests AND NOT layer)
        message(FATAL_ERROR "${dir} adds tests but names no layer for them; call "
                            "dotrel_test_layer(<${DOTREL_TEST_LAYERS}>) at its top. Tests: ${tests}")
    endif()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        _dotrel_check_test_layers(${subdir})
    endforeach()
endfunction()

# After the whole tree has been read: the tests are in the folders below this one.
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _dotrel_check_test_layers ${PROJECT_SOURCE_DIR})
