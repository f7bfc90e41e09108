# Writes the example documents of render-document, field by field, independently of the
# program's own writer: python3 make-examples.py (in this folder).
import struct, zlib
import os, sys
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'common'))
from vltfile import node, glyphs, term, answer, question, document
def png(w,h):
    rows=b''.join(b'\0'+b''.join(bytes([40+200*x//w,90+120*y//h,200]) for x in range(w)) for y in range(h))
    chunk=lambda t,d: struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d)&0xffffffff)
    return b'\x89PNG\r\n\x1a\n'+chunk(b'IHDR',struct.pack('>IIBBBBB',w,h,8,2,0,0,0))+chunk(b'IDAT',zlib.compress(rows))+chunk(b'IEND',b'')
picture="0123456789abcdef0123456789abcdef"
image_resource=node("ImageResource",[("id",picture),("memoryBlock",png(160,100)),("memorySize",('i64',len(png(160,100)))),
                                     ("imageWidth",160),("imageHeight",100)])
# A worksheet of every kind (its score comes with --append-score).
flow=(glyphs("Worksheet: the cadences\n",fontSize=18.0,bold=True)
      +glyphs("Read the text box, look at the picture, answer the question, then analyse the score.\n")
      +[node("vl2textBox",buf=glyphs("A text box holds text of its own, wrapped at its own width.")+[term]),
        node("vl2image",[("resourceHash",picture),("scaleFactor",1.0),("justification",2)]),
        question("Which chord ends an authentic cadence?",[answer("I",True),answer("IV"),answer("V"),answer("vi"),answer("ii")],3),
        node("lineBreak")]
      +glyphs("Analyse the score below.\n"))
open('worksheet.vlt','wb').write(document(flow,resources=[image_resource]))
# A document whose scores come with --append-score.
open('empty.vlt','wb').write(document(glyphs("A long score:\n")))
# A graded question: a wrong choice selected, the correct one not.
graded=[question("Which chord is the dominant of C major?",[answer("C major"),answer("G major",True),answer("F major",False,True)],1)]
open('graded-question.vlt','wb').write(document(graded,report=[node("assessments")]))
# Bad values: a negative and an endless scale, a negative stored height, no columns.
bad_resource=node("ImageResource",[("id",picture),("imageHeight",-50)])
bad=[node("vl2image",[("resourceHash",picture),("scaleFactor",-2.0)]),
     node("vl2image",[("resourceHash",picture),("scaleFactor",float('nan'))]),
     question("No columns?",[answer("one"),answer("two")],0),node("somethingNew")]
open('bad-values.vlt','wb').write(document(bad,resources=[bad_resource]))
# Three pages under a course title repeated on every page and a student ID on the first;
# media links in the left margin: a video and an audio link 10 apart on page 1 (side by
# side), an audio link on page 2. Ids are 32 hex digits.
video_id,audio_id,second_id="5e1d0c7b9a384f2e8d6c4b3a29180706","0a1b2c3d4e5f40718293a4b5c6d7e8f9","9f8e7d6c5b4a43928170f6e5d4c3b2a1"
def icon(ident, kind, y_adjustment, **link):
    return node("marginIcon",[("attachmentID",ident),("clickData",kind),("yAdjustment",y_adjustment)],
                children=[node(kind,list(link.items()))])
page=node("page",children=[node("headerFooter",[("y",40.0)],buf=glyphs("Harmony I: cadences, week 5")+[term]),
                           node("studentID",[("y",65.0)],buf=glyphs("Student ID: 20261234")+[term])])
margin=node("leftMargin",children=[
    icon(video_id,"StreamingVideoLink",0.0,url="https://media.example.org/cadences.mp4?start=12"),
    icon(audio_id,"StreamingAudioLink",10.0,mediaID="cadence-1",fileName="First excerpt",playbackLimit=0,canPause=True),
    icon(second_id,"StreamingAudioLink",0.0,mediaID="cadence-2",fileName="Second excerpt",playbackLimit=2,canPause=False)])
def box(text, icons):
    return node("vl2textBox",[("marginIcons",icons)],buf=glyphs(text)+[term])
pages=(glyphs("Listening: cadences in context\n",fontSize=18.0,bold=True)
       +[box("Watch the video and listen to the recording, then name the cadence that ends the first excerpt.",[video_id,audio_id]),
         node("pageBreak")]
       +glyphs("Second excerpt\n",fontSize=18.0,bold=True)
       +[box("Listen twice at most: which cadence ends the second excerpt?",[second_id]),
         node("pageBreak")]
       +glyphs("Notes: the links in the margin open the media.\n"))
open('headers-and-icons.vlt','wb').write(document(pages,parts=[page,margin]))
# Two media links on one line break of a small page with no text, for a picture that only
# the page and the two icons make (compared byte for byte with link-icons.png).
small_page=node("page",[("pageWidth",2.0),("pageHeight",1.0),("leftMarginWidth",0.75),("rightMarginWidth",0.25),
                        ("topMarginHeight",0.25),("bottomMarginHeight",0.25)])
small_margin=node("leftMargin",children=[icon(audio_id,"StreamingAudioLink",0.0,mediaID="cadence-1"),
                                         icon(video_id,"StreamingVideoLink",0.0,url="https://media.example.org/cadences.mp4")])
open('link-icons.vlt','wb').write(document([node("lineBreak",[("marginIcons",[audio_id,video_id])])],parts=[small_page,small_margin]))
# One page 60 inches on a side: its desk (5,760 x 5,760 layout units) is over what --png
# draws, so the tool refuses it before making a canvas.
wide_page=node("page",[("pageWidth",60.0),("pageHeight",60.0)])
open('one-wide-page.vlt','wb').write(document(glyphs("One wide page.\n"),parts=[wide_page]))
