package com.veltra.corvane.libraries.linnwader;

import corvane.graphics.Point;

/** One result of the barcode reader, filled by native code. */
public class Barcode {
  public static final int FORMAT_QR_CODE = 256;
  public static final int VALUE_TEXT = 7;

  public int format;
  public boolean isRecognized;
  public double confidenceScore;
  public byte[] rawBytes;
  public String rawValue;
  public String displayValue;
  public int valueFormat;
  public Point[] cornerPoints;
  public ContactInfo contactInfo;
  public Email email;
  public Phone phone;
  public Sms sms;
  public UrlBookmark url;
  public WiFi wifi;
  public GeoPoint geoPoint;
  public CalendarEvent calendarEvent;
  public DriverLicense driverLicense;
  public BoardingPass boardingPass;

  public static class PersonName {
    public String formattedName;
    public String pronunciation;
    public String prefix;
    public String first;
    public String middle;
    public String last;
    public String suffix;
  }

  public static class Phone {
    public int type;
    public String number;
  }

  public static class Email {
    public int type;
    public String address;
    public String subject;
    public String body;
  }

  public static class Address {
    public int type;
    public String[] addressLines;
  }

  public static class ContactInfo {
    public PersonName name;
    public String organization;
    public String title;
    public Phone[] phones;
    public Email[] emails;
    public Address[] addresses;
    public String[] urls;
    public String note;
  }

  public static class Sms {
    public String message;
    public String phoneNumber;
  }

  public static class UrlBookmark {
    public String title;
    public String url;
  }

  public static class WiFi {
    /** 0 a password of no named type, 1 open, 2 WPA, 3 WEP. */
    public int encryptionType;
    public String ssid;
    public String password;
    public boolean isHidden;
  }

  public static class GeoPoint {
    public double lat;
    public double lng;
  }

  public static class CalendarDateTime {
    public int year;
    public int month;
    public int day;
    public int hours;
    public int minutes;
    public int seconds;
    public boolean isUtc;
    public String rawValue;
  }

  public static class CalendarEvent {
    public String summary;
    public String description;
    public String location;
    public String organizer;
    public String status;
    public CalendarDateTime start;
    public CalendarDateTime end;
  }

  public static class DriverLicense {
    public String documentType;
    public String firstName;
    public String middleName;
    public String lastName;
    public String gender;
    public String addressStreet;
    public String addressCity;
    public String addressState;
    public String addressZip;
    public String licenseNumber;
    public String issueDate;
    public String expiryDate;
    public String birthDate;
    public String issuingCountry;
  }

  public static class FlightSegment {
    public String pnrCode;
    public String origin;
    public String destination;
    public String carrier;
    public String flightNumber;
    public String dateOfFlightJulian;
    public String compartmentCode;
    public String seatNumber;
    public String selecteeIndicator;
  }

  public static class BoardingPass {
    public String passengerName;
    public FlightSegment[] flightSegment;
  }
}
