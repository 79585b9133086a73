// The compressed kernel, as the image tool left it in the build folder.

        .section .payload, "a"
        .incbin PAYLOAD_FILE
